import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LinkMessage } from '../shell/windowLink';
import { elsewhereWaitMs, feedbackLink } from './elsewhere';
import type { PatientRecord } from './patientCheck';

/** Windows that share one link; each may be silent. */
function windows(defs: { label: string; patients: PatientRecord[]; silent?: boolean }[], listed = defs.map((d) => d.label)) {
  const links = new Map<string, ReturnType<typeof feedbackLink>>();
  for (const d of defs) {
    links.set(
      d.label,
      feedbackLink({
        label: d.label,
        patients: () => d.patients,
        openWindows: async () => listed,
        randomId: () => 'x',
        sendLink: (message: LinkMessage) =>
          queueMicrotask(() => {
            for (const other of defs) if (other.label !== d.label && !other.silent) links.get(other.label)!.handle(message);
          }),
      }),
    );
  }
  return links;
}

const somchai: PatientRecord = { patientName: 'SOMCHAI^JAIDEE', patientId: '998877', patientBirthDate: '' };

beforeEach(() => void vi.useFakeTimers());
afterEach(() => void vi.useRealTimers());

describe('askElsewhere', () => {
  it('finds a patient open only in another pair’s window', async () => {
    const links = windows([{ label: 'main', patients: [] }, { label: 'second', patients: [] }, { label: 'p1', patients: [somchai] }]);
    await expect(links.get('main')!.askElsewhere('somchai ภาพไม่ขึ้น')).resolves.toEqual({ hit: { what: 'ชื่อ', word: 'somchai' } });
  });

  it('lets the text through only once every other window answered clean', async () => {
    const links = windows([{ label: 'main', patients: [] }, { label: 'p1', patients: [somchai] }]);
    await expect(links.get('main')!.askElsewhere('ภาพไม่ขึ้น')).resolves.toBeNull();
  });

  it('blocks the send when a window does not answer in time', async () => {
    const links = windows([{ label: 'main', patients: [] }, { label: 'p1', patients: [], silent: true }, { label: 'p2', patients: [] }]);
    const asked = links.get('main')!.askElsewhere('ภาพไม่ขึ้น');
    await vi.advanceTimersByTimeAsync(elsewhereWaitMs);
    await expect(asked).resolves.toEqual({ silent: ['p1'] });
  });

  it('blocks the send when the open windows cannot be listed', async () => {
    const link = feedbackLink({ label: 'main', patients: () => [], openWindows: () => Promise.reject('gone'), randomId: () => 'x', sendLink() {} });
    await expect(link.askElsewhere('ภาพไม่ขึ้น')).resolves.toEqual({ silent: ['?'] });
  });

  it('asks nobody when this is the only window', async () => {
    const sent: LinkMessage[] = [];
    const link = feedbackLink({ label: 'main', patients: () => [], openWindows: async () => ['main'], randomId: () => 'x', sendLink: (m) => void sent.push(m) });
    await expect(link.askElsewhere('ภาพไม่ขึ้น')).resolves.toBeNull();
    expect(sent).toEqual([]);
  });
});
