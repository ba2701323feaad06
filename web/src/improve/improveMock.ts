// Stands in for the native statistics when the page runs in a plain browser
// (development); its state lives in browser storage under qmx.devImprove.
import type { ImproveStatus, UsageReport } from './types';

export const appVersion = '1.4.5';
const STORAGE_KEY = 'qmx.devImprove';

interface MockState {
  told: boolean;
  answered: boolean;
  on: boolean;
  sent: string | null;
  counts: Record<string, number>;
  errors: Record<string, number>;
  feedback: unknown[];
}

const defaults = (): MockState => ({ told: false, answered: false, on: true, sent: null, counts: {}, errors: {}, feedback: [] });

function read(): MockState {
  try {
    const text = localStorage.getItem(STORAGE_KEY);
    return { ...defaults(), ...(text ? JSON.parse(text) : {}) };
  } catch {
    return defaults();
  }
}

function write(state: MockState): void {
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(state));
  } catch {
    // storage full or unavailable: the mock forgets
  }
}

function status(s: MockState): ImproveStatus {
  return {
    answered: s.answered,
    on: s.told && s.on,
    chosen: s.answered,
    day: s.told ? '2026-11-25' : null,
    sent: s.sent,
    deletable: s.sent !== null,
    deleting: false,
    ask: false,
    version: appVersion,
    platform: 'mac-arm64',
  };
}

export const improveMock = {
  status: (): ImproveStatus => status(read()),
  told: (): ImproveStatus => {
    const s = read();
    if (status(s).ask) {
      s.told = true;
      write(s);
    }
    return status(s);
  },
  set: (on: boolean): ImproveStatus => {
    const s = read();
    s.told = true;
    s.answered = true;
    s.on = on;
    if (!on) {
      s.counts = {};
      s.errors = {};
    }
    write(s);
    return status(s);
  },
  forget: (): ImproveStatus => {
    const s = read();
    s.answered = true;
    s.on = false;
    s.sent = null;
    s.counts = {};
    s.errors = {};
    write(s);
    return status(s);
  },
  preview: (): UsageReport[] => {
    const s = read();
    if (!status(s).on) return [];
    return [
      {
        action: 'usage',
        client: '0123456789abcdef0123456789abcdef',
        counts: s.counts,
        errors: s.errors,
        month: '2026-11',
        platform: 'mac-arm64',
        version: appVersion,
      },
    ];
  },
  count: (key: string): void => {
    const s = read();
    s.counts[key] = (s.counts[key] ?? 0) + 1;
    write(s);
  },
  error: (name: string, place: string): void => {
    const s = read();
    const key = `${name}@${place || 'other'}`;
    s.errors[key] = (s.errors[key] ?? 0) + 1;
    write(s);
  },
  feedback: (f: { kind: string; text: string; contact: string }): string => {
    if (f.text.includes('ทดสอบออฟไลน์')) throw 'ต่อ server ไม่ได้: ตรวจอินเทอร์เน็ตแล้วลองใหม่';
    const s = read();
    s.feedback.push(f);
    write(s);
    return 'K7M2QX';
  },
};
