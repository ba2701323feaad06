// The panel's lines in the imaging tools library: annotations, selection,
// labels and the completed, modified and removed events.

import { eventTarget, getRenderingEngines } from '@cornerstonejs/core';
import { annotation as annotationApi, Enums } from '@cornerstonejs/tools';
import type { LineAnnotation, LineLibrary } from './lines';

const eventNames = {
  completed: Enums.Events.ANNOTATION_COMPLETED,
  modified: Enums.Events.ANNOTATION_MODIFIED,
  removed: Enums.Events.ANNOTATION_REMOVED,
};

export const cornerstoneLines: LineLibrary = {
  get: (uid) => annotationApi.state.getAnnotation(uid) as unknown as LineAnnotation | undefined,
  selected: () => annotationApi.selection.getAnnotationsSelected() ?? [],
  setLabel(uid, label) {
    const line = annotationApi.state.getAnnotation(uid);
    if (!line || (line.data.label ?? '') === label) return;
    line.data.label = label;
    annotationApi.state.triggerAnnotationModified(line, undefined, Enums.ChangeTypes.LabelChange);
    for (const engine of getRenderingEngines() ?? []) engine.render();
  },
  listen(event, fn) {
    const handler = (e: Event) => {
      const line = (e as CustomEvent<{ annotation?: LineAnnotation }>).detail?.annotation;
      if (line) fn(line);
    };
    eventTarget.addEventListener(eventNames[event], handler);
    return () => eventTarget.removeEventListener(eventNames[event], handler);
  },
};
