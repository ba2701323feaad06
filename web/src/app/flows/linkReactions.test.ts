import { afterEach, describe, expect, it, vi } from 'vitest';
import { getViewFlags, isHidingNames, resetHideNames, resetViewFlags, setHideNamesBroadcast, setViewFlagsBroadcast } from '../../display';
import { clearImages } from '../../registry/fileRegistry';
import { folder, makeWindow } from '../../testing/appHarness';
import type { TestWindow } from '../../testing/appHarness';
import { stateAcceptMs } from './linkReactions';

afterEach(() => {
  clearImages();
  resetHideNames();
  resetViewFlags();
});

const firstPatient = folder('studies/ct-2024');
const otherPatient = folder('thai/latin1.dcm');

const settle = (w: TestWindow) => w.ctx.ingest.inOrder(() => {});

async function until(check: () => boolean) {
  for (let i = 0; i < 400 && !check(); i++) await new Promise((r) => setTimeout(r, 5));
  expect(check()).toBe(true);
}

describe("the paired window's opens and patient choices", () => {
  it('an open of another patient from the paired window waits for its choice and asks nothing here', async () => {
    const w = makeWindow();
    await w.ctx.open.openPaths([firstPatient]);
    w.sent.length = 0;
    w.ctx.link.handle({ type: 'open-paths', paths: [otherPatient], id: 'their-1' });
    await until(() => w.state().statusText === 'ไฟล์เป็นของคนไข้อีกคน: รอเลือกในอีกหน้าต่าง');
    expect(w.state().prompt).toBeNull();
    w.ctx.link.handle({ type: 'patient-choice', id: 'their-1', choice: 'together' });
    await settle(w);
    expect(w.state().studies).toHaveLength(2);
    expect(w.sent).toEqual([]);
    expect(w.counted).not.toContain('use.together');
  });

  it('a choice announced before this window needs it is used and then forgotten', async () => {
    const w = makeWindow();
    await w.ctx.open.openPaths([firstPatient]);
    w.ctx.link.handle({ type: 'patient-choice', id: 'their-2', choice: 'close' });
    w.ctx.link.handle({ type: 'open-paths', paths: [otherPatient], id: 'their-2' });
    await settle(w);
    await settle(w);
    expect(w.state().studies.map((s) => s.patientName)).toEqual(['Müller Jürgen']);
    expect(w.store.held.choiceExchange.made.size).toBe(0);
  });

  it('the paired window going away ends the wait with "close"', async () => {
    const w = makeWindow();
    await w.ctx.open.openPaths([firstPatient]);
    w.ctx.link.handle({ type: 'open-paths', paths: [otherPatient], id: 'their-3' });
    await until(() => w.store.held.choiceExchange.waiting !== null);
    w.ctx.link.handle({ type: 'bye' });
    await settle(w);
    expect(w.state().studies.map((s) => s.patientName)).toEqual(['Müller Jürgen']);
    expect(w.state().partnerPatients).toBeNull();
  });

  it('a close-all of the paired window drops the batches queued before it', async () => {
    const w = makeWindow();
    const opened = w.ctx.open.openPaths([firstPatient]);
    w.ctx.link.handle({ type: 'close-all', list: false });
    w.ctx.link.handle({ type: 'open-paths', paths: [otherPatient], id: 'their-4' });
    await opened;
    await settle(w);
    await settle(w);
    expect(w.state().studies.map((s) => s.patientName)).toEqual(['Müller Jürgen']);
  });
});

describe('catching up with the paired window', () => {
  it('answers hello with the state, the shown series and the patients', async () => {
    const w = makeWindow();
    await w.ctx.open.openPaths([firstPatient]);
    w.store.held.together.set('a', 'g');
    w.sent.length = 0;
    w.ctx.link.handle({ type: 'hello' });
    expect(w.sent.map((m) => m.type)).toEqual(['state', 'shown', 'patients']);
    expect(w.sent[0]).toMatchObject({ pacs: null, paths: [[firstPatient]], closed: [], opened: [], together: [['a', 'g']], sync: { slice: false, voi: false } });
    expect(w.sent[0]).not.toHaveProperty('patient');
    expect(w.sent[1]).toEqual({ type: 'shown', series: w.cellKeys().filter(Boolean) });
    expect(w.sent[2]).toEqual({ type: 'patients', ids: '12345' });
  });

  it('takes the first state within 3 s and replays its paths without asking', async () => {
    let now = 1000;
    const w = makeWindow();
    w.deps.now = () => now;
    w.ctx.link.greet();
    expect(w.sent).toEqual([{ type: 'hidden?' }, { type: 'hello' }]);
    now += stateAcceptMs;
    w.ctx.link.handle({ type: 'state', paths: [[firstPatient], [otherPatient]], closed: [], sync: { slice: true, voi: false } });
    w.ctx.link.handle({ type: 'state', paths: [[folder('studies/dx-2023')]] });
    await settle(w);
    await settle(w);
    expect(w.state().prompt).toBeNull();
    expect(w.state().syncSlice).toBe(true);
    expect(w.state().studies.length + w.state().others.flat().length).toBe(2);
    expect(w.store.held.replay.paths).toEqual([[firstPatient], [otherPatient]]);
    expect(w.sent.filter((m) => m.type === 'open-paths')).toEqual([]);
  });

  it('ignores a state that comes more than 3 s after hello', async () => {
    let now = 1000;
    const w = makeWindow();
    w.deps.now = () => now;
    w.ctx.link.greet();
    now += stateAcceptMs + 1;
    w.ctx.link.handle({ type: 'state', paths: [[firstPatient]] });
    await settle(w);
    expect(w.store.held.replay.paths).toEqual([]);
  });

  it('fills an empty window with what the paired window does not show', async () => {
    const w = makeWindow();
    w.ctx.link.handle({ type: 'shown', series: [] });
    w.ctx.link.handle({ type: 'open-paths', paths: [folder('studies/ct-2022')], id: 'their-5' });
    await settle(w);
    expect(w.cellKeys()).toEqual([null, null]);
    const study = w.state().studies[0];
    w.ctx.link.handle({ type: 'shown', series: [study.series[0].key] });
    await until(() => w.cellKeys()[0] !== null);
    expect(w.cellKeys()).not.toContain(study.series[0].key);
    expect(w.state().active).toBe(0);
  });
});

describe('switches and lists from the paired window', () => {
  it('takes hidden names and view flags without sending them back, and answers hidden? only while hiding', () => {
    const w = makeWindow();
    const broadcast = vi.fn();
    setHideNamesBroadcast(broadcast);
    setViewFlagsBroadcast(broadcast);
    w.ctx.link.handle({ type: 'hidden?' });
    w.ctx.link.handle({ type: 'hidden', on: true });
    w.ctx.link.handle({ type: 'view', view: { text: false, measurements: true, overlays: false } });
    w.ctx.link.handle({ type: 'hidden?' });
    w.ctx.link.handle({ type: 'hidden', on: 'yes' });
    expect([isHidingNames(), getViewFlags()]).toEqual([true, { text: false, measurements: true, overlays: false }]);
    expect(broadcast).not.toHaveBeenCalled();
    expect(w.sent).toEqual([{ type: 'hidden', on: true }]);
  });

  it('takes a PACS list behind the running ingest, with the HN without leading zeros', async () => {
    const w = makeWindow();
    const opened = w.ctx.open.openPaths([firstPatient]);
    const seq = w.store.held.searchSeq;
    w.ctx.link.handle({ type: 'pacs', pacs: { hn: '000012345', studies: [{ studyUid: '1.2.3' }] } });
    expect(w.store.held.searchSeq).toBe(seq + 1);
    expect(w.state().pacsList).toBeNull();
    await opened;
    await settle(w);
    expect([w.state().hn, w.state().pacsList]).toEqual(['12345', { hn: '000012345', loading: false, studies: [{ studyUid: '1.2.3' }] }]);
    expect(w.state().studies).toHaveLength(1);
  });

  it('repeats a PACS open as one from the link, in turn', async () => {
    const openPacsStudy = vi.fn(async () => {});
    const w = makeWindow({ seams: { openPacsStudy } });
    w.ctx.link.handle({ type: 'open-pacs', item: { studyUid: '1.2.3' } });
    w.ctx.link.handle({ type: 'open-pacs', item: { nothing: true } });
    expect(openPacsStudy).not.toHaveBeenCalled();
    await settle(w);
    expect(openPacsStudy.mock.calls).toEqual([[{ studyUid: '1.2.3' }, { fromLink: true }]]);
  });
});
