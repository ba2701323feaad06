import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import { acceptEula, isEulaAccepted } from './eula';
import { EulaScreen } from './EulaScreen';

const OpenEulaContext = createContext<() => void>(() => {});

/** Shows the terms read-only over the application (the About tab uses it). */
export function useOpenEula(): () => void {
  return useContext(OpenEulaContext);
}

/**
 * Until the terms are accepted only the terms screen is shown; after that the
 * application, the read-only terms when asked for, and what comes after it
 * (the update prompt host).
 */
export function EulaGate({ children, after }: { children: ReactNode; after?: ReactNode }) {
  const [accepted, setAccepted] = useState(isEulaAccepted);
  const [viewing, setViewing] = useState(false);
  const openEula = useCallback(() => setViewing(true), []);
  const value = useMemo(() => openEula, [openEula]);
  if (!accepted) {
    return (
      <EulaScreen
        mode="accept"
        onAccept={() => {
          acceptEula();
          setAccepted(true);
        }}
      />
    );
  }
  return (
    <OpenEulaContext.Provider value={value}>
      {children}
      {viewing && <EulaScreen mode="view" onClose={() => setViewing(false)} />}
      {after}
    </OpenEulaContext.Provider>
  );
}
