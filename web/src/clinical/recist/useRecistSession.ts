// One session per panel: made with the panel, started while it is mounted,
// and every change of its sheet renders the panel again.

import { useEffect, useReducer, useState } from 'react';
import { RecistSession } from './session';
import type { SessionDeps } from './session';

export function useRecistSession(deps: SessionDeps): RecistSession {
  const [session] = useState(() => new RecistSession(deps));
  const [, changed] = useReducer((n: number) => n + 1, 0);
  useEffect(() => session.subscribe(changed), [session]);
  useEffect(() => session.start(), [session]);
  return session;
}
