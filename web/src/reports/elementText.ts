import { decodeDicomText } from '../dicom/dicomText';
import type { DataSet } from '../dicom/parse';

/** An element's raw bytes, or an empty array when it is absent. */
export function elementBytes(dataSet: DataSet, tag: string): Uint8Array {
  const element = dataSet.elements[tag];
  if (!element || element.length <= 0) return new Uint8Array(0);
  return dataSet.byteArray.subarray(element.dataOffset, element.dataOffset + element.length);
}

/** An element's text decoded by the file's character set; "" when absent. */
export function elementText(dataSet: DataSet, tag: string, charset: string): string {
  return decodeDicomText(elementBytes(dataSet, tag), charset);
}

/** The data set of the first item of a sequence, if any. */
export function firstItem(dataSet: DataSet | undefined, tag: string): DataSet | undefined {
  return dataSet?.elements[tag]?.items?.[0]?.dataSet;
}
