import { useEffect } from 'react';
import type { AppStore } from './state/appStore';

/** The paired window must show other patients this long before the window says so. */
export const mismatchDelayMs = 4000;

/**
 * Sets `partnerMismatch` after the paired window has shown other patients
 * for 4 s; clears it at once when they agree again or either shows nobody.
 */
export function usePartnerMismatch(store: AppStore, partnerPatients: string | null, patientIds: string): void {
  const disagree = partnerPatients !== null && partnerPatients !== '' && patientIds !== '' && partnerPatients !== patientIds;
  useEffect(() => {
    if (!disagree) {
      if (store.state.partnerMismatch) store.set({ partnerMismatch: false });
      return;
    }
    const timer = setTimeout(() => store.set({ partnerMismatch: true }), mismatchDelayMs);
    return () => clearTimeout(timer);
  }, [disagree, store]);
}
