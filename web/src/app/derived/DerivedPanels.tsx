// The time-intensity curve panel over the stage, loaded as a chunk of its
// own on first use.

import { lazy, Suspense } from 'react';
import type { AppCtx } from '../flows/context';
import type { ShownState } from '../state/appState';

const TimeCurvePanel = lazy(() => import('../../curve/TimeCurvePanel'));

export function DerivedPanels({ ctx, s }: { ctx: AppCtx; s: ShownState }) {
  if (!s.curve) return null;
  return (
    <Suspense fallback={null}>
      <TimeCurvePanel curve={s.curve} onClose={() => ctx.store.set({ curve: null })} />
    </Suspense>
  );
}
