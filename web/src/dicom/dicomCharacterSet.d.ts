// The part of dicom-character-set the page uses.
declare module 'dicom-character-set' {
  /** Decodes DICOM text bytes under a Specific Character Set; throws on unknown sets or escape sequences. */
  export function convertBytes(specificCharacterSet: string | undefined, bytes: Uint8Array, options?: { vr?: string }): string;
}
