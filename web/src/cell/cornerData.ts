// What the corner text of a cell shows for its current image. The corner
// text module makes it (`cornerTextOf`); the cell only lays it out.

export type TrustLevel = string;

export interface CornerData {
  /** The patient's name and "HN " + patient ID. */
  patient: string[];
  topLeft: string[];
  series: string;
  topRight: string[];
  institution: string;
  bottomLeft: string[];
  /** "Se " + series number, or "". */
  se: string;
  /** One of the lines is "W {width} · L {centre}". */
  bottomRight: string[];
  trust: { text: string; level: TrustLevel };
  flags: string[];
  markers?: { top: string; right: string; bottom: string; left: string };
}
