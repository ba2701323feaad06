export const implicitLittleEndian = '1.2.840.10008.1.2';
export const explicitLittleEndian = '1.2.840.10008.1.2.1';

/** Syntaxes whose Pixel Data is the plain little-endian samples of the file. */
export function isUncompressedLittleEndian(transferSyntax: string): boolean {
  return transferSyntax === implicitLittleEndian || transferSyntax === explicitLittleEndian;
}
