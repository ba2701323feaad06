// Mends to a library's published files, applied at build time as exact text
// replacements. Each replacement must match the library's text exactly, so
// that a changed library fails the build instead of shipping unmended.

import type { Plugin } from 'vite';

export interface LibraryPatch {
  /** The library file it applies to (its path, with forward slashes). */
  file: RegExp;
  from: string;
  to: string;
}

/**
 * `code` of the module at `path` with every patch for that path applied, or
 * null when none applies to it; throws when a patch's text is not found.
 */
export function patchModule(path: string, code: string, patches: readonly LibraryPatch[], what: string): string | null {
  let out = code;
  for (const patch of patches) {
    if (!patch.file.test(path)) continue;
    if (!out.includes(patch.from)) throw new Error(`${path}: ${what} no longer applies; check the library version`);
    out = out.replace(patch.from, patch.to);
  }
  return out === code ? null : out;
}

/** A module id as a path with forward slashes, without its query. */
export const modulePath = (id: string) => id.split('?')[0].replace(/\\/g, '/');

/** A build plugin applying `patches`; `what` names them in the build's failure. */
export function libraryPatches(name: string, what: string, patches: readonly LibraryPatch[]): Plugin {
  return {
    name,
    enforce: 'pre',
    transform(code, id) {
      const out = patchModule(modulePath(id), code, patches, what);
      return out === null ? null : { code: out, map: null };
    },
  };
}
