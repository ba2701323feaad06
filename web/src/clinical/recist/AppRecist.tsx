// The RECIST panel of the window: one per patient key (another patient's
// study makes a new panel with that patient's sheet), mounted while hidden so
// that it keeps its sheet and its badge on the status-bar button.

import { lazy, Suspense } from 'react';
import type { AppCtx } from '../../app/flows/context';
import type { ShownState } from '../../app/state/appState';
import { patientKeyOf, recistPatientOf } from '../../app/state/derived';
import type { Study } from '../../study/types';

const RecistPanel = lazy(() => import('./RecistPanel'));

const studyOfImage = (studies: Study[], imageId: string) => studies.find((st) => st.series.some((se) => se.imageIds.includes(imageId)));

export function AppRecist({ ctx, s }: { ctx: AppCtx; s: ShownState }) {
  const patient = recistPatientOf(s);
  if (patient === '') return null;
  const studies = () => ctx.store.state.studies;
  return (
    <Suspense fallback={null}>
      <RecistPanel
        key={patient}
        patient={patient}
        hidden={!s.recistShown}
        dateOf={(imageId) => studyOfImage(studies(), imageId)?.date || undefined}
        patientOf={(imageId) => {
          const study = studyOfImage(studies(), imageId);
          return study ? patientKeyOf(study) : undefined;
        }}
        onNote={ctx.status.showStatus}
        onBadge={(badge) => ctx.store.set({ recistBadge: badge ?? null })}
        onClose={() => ctx.store.set({ recistShown: false })}
      />
    </Suspense>
  );
}
