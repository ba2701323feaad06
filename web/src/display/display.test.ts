import { afterEach, describe, expect, it } from 'vitest';
import {
  getViewFlags,
  isHidingNames,
  resetHideNames,
  resetViewFlags,
  setHideNames,
  setHideNamesBroadcast,
  setViewFlags,
  setViewFlagsBroadcast,
  subscribeViewFlags,
} from '.';

afterEach(() => {
  resetViewFlags();
  resetHideNames();
});

describe('view flags and hidden names', () => {
  it('broadcasts a change made here once, never one from the link, and nothing when nothing changed', () => {
    const sent: unknown[] = [];
    let notified = 0;
    setViewFlagsBroadcast((flags) => sent.push(flags));
    subscribeViewFlags(() => notified++);
    setViewFlags({ measurements: false });
    setViewFlags({ measurements: false });
    setViewFlags({ text: false }, true);
    expect(sent).toEqual([{ text: true, measurements: false, overlays: true }]);
    expect(notified).toBe(2);
    expect(getViewFlags()).toEqual({ text: false, measurements: false, overlays: true });
  });

  it('keeps a flag whose patch value is not a boolean (a malformed link message)', () => {
    setViewFlags({ text: 'no' as never, overlays: false }, true);
    expect(getViewFlags()).toEqual({ text: true, measurements: true, overlays: false });
  });

  it('hides names page-wide and tells the broadcast only of this window’s changes', () => {
    const sent: boolean[] = [];
    setHideNamesBroadcast((on) => sent.push(on));
    setHideNames(true);
    setHideNames(false, true);
    expect(sent).toEqual([true]);
    expect(isHidingNames()).toBe(false);
  });
});
