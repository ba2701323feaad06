// Acceptance of the end-user terms, kept in browser storage per computer and profile.
export const EULA_VERSION = '1.2';
const STORAGE_KEY = 'qmx.eula';

/** The address where the maker publishes the same terms (a build setting). */
export const termsUrl: string = import.meta.env.VITE_TERMS_URL ?? 'https://www.velumix.invalid/terms';

export function isEulaAccepted(): boolean {
  try {
    return localStorage.getItem(STORAGE_KEY) === EULA_VERSION;
  } catch {
    return false;
  }
}

export function acceptEula(): void {
  try {
    localStorage.setItem(STORAGE_KEY, EULA_VERSION);
  } catch {
    // accepted for this page only; the next start asks again
  }
}
