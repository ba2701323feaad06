// The lines of a viewport's corner text for its current image, from the
// image's metadata and what the viewport shows (index, window, scale,
// filter, letters, trust). Pure: the viewport side gathers the inputs.

import type { CornerData } from '../cell/cornerData';
import { formatDicomDate, formatDicomTime } from '../dicom/dicomText';
import type { StringReader } from '../dicom/dicomText';
import type { Markers } from '../viewport/orientationMarkers';
import { ageText, numberOf, shortNumber, windowText } from './numbers';
import type { Trust } from './trust';

export interface CornerInput {
  metadata: Record<string, unknown>;
  read: StringReader;
  /** Index of the current image in the stack, and the stack's length. */
  index: number;
  count: number;
  /** The current image id is a frame of a multi-frame object. */
  frame: boolean;
  ww?: number;
  wl?: number;
  /** Device pixels per image pixel, when it can be computed. */
  scale?: number;
  zoom: number;
  filterLabel: string;
  markers?: Markers;
  trust: Trust;
}

const nonEmpty = (parts: string[]) => parts.filter((p) => p !== '');

/** "Zoom 150%" from the display scale, else "Zoom ×1.25" from the camera zoom. */
export function zoomLine(scale: number | undefined, zoom: number): string {
  if (scale !== undefined && scale > 0 && Number.isFinite(scale)) return `Zoom ${Math.round(scale * 100)}%`;
  return `Zoom ×${shortNumber(zoom, 2)}`;
}

/** "ST 5 mm · SL -12.5", each only when its attribute is a number. */
export function sliceLine(metadata: Record<string, unknown>): string {
  const thickness = numberOf(metadata.SliceThickness);
  const location = numberOf(metadata.SliceLocation);
  return nonEmpty([
    thickness === undefined ? '' : `ST ${shortNumber(thickness, 3)} mm`,
    location === undefined ? '' : `SL ${shortNumber(location, 1)}`,
  ]).join(' · ');
}

/** MR times: one decimal below 10, none from 10; nothing unless above 0. */
function mrTime(value: unknown): string {
  const n = numberOf(value);
  if (n === undefined || !(n > 0)) return '';
  return n < 10 ? shortNumber(n, 1) : shortNumber(n, 0);
}

/** "120 kV · 250 mAs", and for MR "TR 500 · TE 15". */
export function acquisitionLine(metadata: Record<string, unknown>, read: StringReader, modality: string): string {
  const kvp = numberOf(metadata.KVP);
  const exposure = read(metadata.Exposure);
  const parts = [kvp === undefined ? '' : `${shortNumber(kvp, 0)} kV`, exposure === '' ? '' : `${exposure} mAs`];
  if (modality === 'MR') {
    const tr = mrTime(metadata.RepetitionTime);
    const te = mrTime(metadata.EchoTime);
    parts.push(tr === '' ? '' : `TR ${tr}`, te === '' ? '' : `TE ${te}`);
  }
  return nonEmpty(parts).join(' · ');
}

/** "Lossy 10:1 · บีบอัดแบบเสียรายละเอียด" for an image stored with lossy compression. */
export function lossyLine(metadata: Record<string, unknown>, read: StringReader): string {
  if (read(metadata.LossyImageCompression) !== '01') return '';
  const ratio = numberOf(metadata.LossyImageCompressionRatio);
  const ratioText = ratio !== undefined && ratio > 0 ? ` ${shortNumber(ratio, ratio < 10 ? 1 : 0)}:1` : '';
  return `Lossy${ratioText} · บีบอัดแบบเสียรายละเอียด`;
}

/** "CT · #3 Chest 5mm · PA": modality, number and description, and a view position not already named. */
export function seriesLine(metadata: Record<string, unknown>, read: StringReader): string {
  const number = read(metadata.SeriesNumber);
  const text = nonEmpty([number === '' ? '' : `#${number}`, read(metadata.SeriesDescription)]).join(' ');
  const view = read(metadata.ViewPosition).toUpperCase();
  const words = new Set(text.toUpperCase().split(/[^\p{L}\p{N}]+/u));
  return nonEmpty([read(metadata.Modality), text, view !== '' && !words.has(view) ? view : '']).join(' · ');
}

function imageLine(input: CornerInput): string {
  const { index, count, frame, metadata } = input;
  const base = `Im ${index + 1}/${count}`;
  const instance = numberOf(metadata.InstanceNumber);
  const numbered = !frame && instance !== undefined && Number.isInteger(instance) && instance > 0 && instance !== index + 1;
  return numbered ? `${base} (No. ${instance})` : base;
}

export function cornerDataOf(input: CornerInput): CornerData {
  const { metadata: m, read } = input;
  const modality = read(m.Modality);
  const patientId = read(m.PatientID);
  const seriesNumber = read(m.SeriesNumber);
  const window = input.ww !== undefined && input.wl !== undefined && Number.isFinite(input.ww) && Number.isFinite(input.wl);
  return {
    patient: nonEmpty([read(m.PatientName), patientId === '' ? '' : `HN ${patientId}`]),
    topLeft: nonEmpty([nonEmpty([read(m.PatientSex), ageText(read(m.PatientAge))]).join(' · ')]),
    series: seriesLine(m, read),
    topRight: nonEmpty([
      nonEmpty([formatDicomDate(read(m.StudyDate)), formatDicomTime(read(m.StudyTime))]).join(' '),
      read(m.StudyDescription),
    ]),
    institution: read(m.InstitutionName),
    bottomLeft: nonEmpty([imageLine(input), sliceLine(m)]),
    se: seriesNumber === '' ? '' : `Se ${seriesNumber}`,
    bottomRight: nonEmpty([
      acquisitionLine(m, read, modality),
      window ? windowText(input.ww!, input.wl!) : '',
      zoomLine(input.scale, input.zoom),
      input.filterLabel,
    ]),
    flags: nonEmpty([lossyLine(m, read)]),
    markers: input.markers,
    trust: input.trust,
  };
}
