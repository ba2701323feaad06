import { describe, expect, it } from 'vitest';
import { initialShownState } from '../../app/state/appState';
import { recistPatientOf } from '../../app/state/derived';
import { layoutOf } from '../../grid/layouts';
import { makeSeries, makeStudy } from '../../testing/studies';

describe('whose RECIST sheet a window keeps', () => {
  const state = (studyKey: string, patientId: string) => {
    const series = makeSeries('CT');
    const s = initialShownState({ layout: layoutOf(1, 1), tool: 'scroll', sidebarOpen: true, autoPrior: true });
    return { ...s, studies: [makeStudy(studyKey, '20240110', [series], { patientId })], cells: [{ ...series }] };
  };

  it.each([
    ['the patient ID', '1.2.3', 'HN77', 'HN77'],
    ["the study's UID when the patient ID is empty", '1.2.3', '', '1.2.3'],
    ['none when the study key was made up from a page-local image number', 'study-qmx:17', '', ''],
  ])('%s', (_n, studyKey, patientId, expected) => {
    expect(recistPatientOf(state(studyKey, patientId))).toBe(expected);
  });
});
