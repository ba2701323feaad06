import { describe, expect, it } from 'vitest';
import { startFollowUp, summarizeRecist } from './response';
import { emptySheet, readRecistSheet, recistKey, writeRecistSheet } from './sheet';
import type { RecistLesion, RecistMeasure, RecistSheet } from './sheet';
import { percentText, recistBadgeText, recistReportText } from './texts';

type L = { base?: number | RecistMeasure; now?: number | RecistMeasure; node?: boolean; site?: string };

const m = (v: number | RecistMeasure | undefined) => (typeof v === 'number' ? { mm: v } : v);

function sheetOf(lesions: L[], extra: Partial<RecistSheet> = {}): RecistSheet {
  const sheet = emptySheet();
  lesions.forEach((l, i) => {
    const lesion: RecistLesion = { site: l.site ?? '', node: l.node ?? false };
    if (l.base !== undefined) lesion.base = m(l.base);
    if (l.now !== undefined) lesion.now = m(l.now);
    sheet.lesions[i] = lesion;
  });
  return { ...sheet, ...extra };
}

class MemoryStorage {
  items = new Map<string, string>();
  full = false;
  getItem = (k: string) => this.items.get(k) ?? null;
  setItem = (k: string, v: string) => {
    if (this.full) throw new Error('QuotaExceededError');
    this.items.set(k, v);
  };
  removeItem = (k: string) => void this.items.delete(k);
}

describe('RECIST 1.1 response', () => {
  it.each([
    // [case, lesions, extra, target, overall]
    ['PR at −32 %', [{ base: 20, now: 14 }, { base: 30, now: 20 }], {}, 'PR', 'PR'],
    ['PR exactly at −30 %', [{ base: 50, now: 35 }], {}, 'PR', 'PR'],
    ['SD just short of −30 %', [{ base: 50, now: 35.1 }], {}, 'SD', 'SD'],
    ['PD at +20 % and 8 mm', [{ base: 20, now: 24 }, { base: 20, now: 24 }], {}, 'PD', 'PD'],
    ['SD at 47.9 mm over a 40 mm nadir', [{ base: 20, now: 23.9 }, { base: 20, now: 24 }], {}, 'SD', 'SD'],
    ['+40 % but only 4 mm is not PD', [{ base: 10, now: 14 }], {}, 'SD', 'SD'],
    ['PD over a nadir of 0 from the history', [{ base: 20, now: 5 }], { history: [{ date: '', sum: 0 }] }, 'PD', 'PD'],
    ['PD against the nadir, not the baseline', [{ base: 50, now: 36 }], { history: [{ date: '', sum: 30 }] }, 'PD', 'PD'],
    ['CR: non-nodes gone and a node below 10 mm', [{ base: 20, now: { mm: 0, note: 'gone' } }, { base: 16, now: 9.9, node: true }], {}, 'CR', 'CR'],
    ['CR with non-target CR', [{ base: 20, now: 0 }], { nonTarget: 'CR' }, 'CR', 'CR'],
    ['CR with non-target non-CR is PR overall', [{ base: 20, now: 0 }], { nonTarget: 'nonCR' }, 'CR', 'PR'],
    ['CR with non-target not evaluated is PR overall', [{ base: 20, now: 0 }], { nonTarget: 'NE' }, 'CR', 'PR'],
    ['a node at 10 mm is not gone', [{ base: 20, now: 0 }, { base: 16, now: 10, node: true }], {}, 'PR', 'PR'],
    ['non-target progression', [{ base: 20, now: 20 }], { nonTarget: 'PD' }, 'SD', 'PD'],
    ['a new lesion', [{ base: 20, now: 10 }], { newLesion: true }, 'PR', 'PD'],
    ['a new lesion before any current size', [{ base: 20 }], { newLesion: true }, undefined, 'PD'],
    ['2 of 3 measured', [{ base: 20, now: 10 }, { base: 20, now: 10 }, { base: 20 }], {}, 'NE', 'NE'],
    ['nothing measured yet', [{ base: 20 }], {}, undefined, undefined],
  ] as [string, L[], Partial<RecistSheet>, string | undefined, string | undefined][])('%s', (_name, lesions, extra, target, overall) => {
    const summary = summarizeRecist(sheetOf(lesions, extra));
    expect(summary.target).toBe(target);
    expect(summary.overall).toBe(overall);
  });

  it('gives sums, nadir and changes in tenths of a millimetre', () => {
    const s = summarizeRecist(sheetOf([{ base: 20.04, now: 14 }, { base: 30, now: 20 }], { history: [{ date: '', sum: 45 }] }));
    expect(s).toMatchObject({ baseSum: 50, nowSum: 34, nadir: 45 });
    expect(s.fromBase).toBeCloseTo(-32, 6);
    expect(percentText(s.fromBase!)).toBe('−32.0%');
    expect(percentText(s.fromNadir!)).toBe('−24.4%');
    expect(percentText(20)).toBe('+20.0%');
    expect(percentText(-0.01)).toBe('0.0%');
  });

  it('leaves the current sums out until every target is measured, and warns', () => {
    const s = summarizeRecist(sheetOf([{ base: 20, now: 10 }, { base: 20, now: 10 }, { base: 20 }]));
    expect(s.nowSum).toBeUndefined();
    expect(s.fromBase).toBeUndefined();
    expect(s.warnings).toEqual(['วัดครั้งนี้แล้ว 2 จาก 3 รอยโรค: ต้องวัดครบทุกตัวจึงสรุปได้']);
  });

  it('warns in order: sites, lesions, the count', () => {
    const s = summarizeRecist(
      sheetOf([
        { base: 20, site: 'Liver' },
        { base: 12, node: true, site: 'liver ', now: 10 },
        { base: 8, site: 'LIVER' },
        { now: 4 },
        { base: { mm: 20, date: '20240301' }, now: { mm: 20, date: '20240101' } },
      ]),
    );
    expect(s.warnings).toEqual([
      '"Liver" มี 3 รอยโรค: RECIST ให้ target ไม่เกิน 2 ต่ออวัยวะ',
      'T2: node short axis < 15 mm ไม่ใช่ target (10–15 mm = non-target)',
      'T3: < 10 mm ไม่ใช่ measurable lesion',
      'T4: ยังไม่มีค่า baseline',
      'T5: ค่า "ตอนนี้" มาจากการตรวจที่เก่ากว่า baseline',
      'วัดครั้งนี้แล้ว 2 จาก 4 รอยโรค: ต้องวัดครบทุกตัวจึงสรุปได้',
    ]);
  });

  it('starts a follow-up: the current sum joins the history, baselines and the non-target stay', () => {
    const sheet = sheetOf([{ base: 20, now: { mm: 14, date: '20240501' }, site: 'Liver' }, { base: 30, now: 20 }], { newLesion: true, nonTarget: 'nonCR' });
    const next = startFollowUp(sheet, summarizeRecist(sheet));
    expect(next.history).toEqual([{ date: '20240501', sum: 34 }]);
    expect(next.lesions.every((l) => l.now === undefined)).toBe(true);
    expect(next.lesions[0]).toEqual({ site: 'Liver', node: false, base: { mm: 20 } });
    expect(next).toMatchObject({ newLesion: false, nonTarget: 'nonCR' });
    const partial = sheetOf([{ base: 20, now: 10 }, { base: 20 }]);
    expect(startFollowUp(partial, summarizeRecist(partial))).toBe(partial);
  });
});

describe('RECIST texts', () => {
  it('writes the report with dates, sums, nadir and responses', () => {
    const sheet = sheetOf(
      [
        { base: { mm: 20, date: '20240110' }, now: { mm: 14, date: '20240410' }, site: ' Liver ' },
        { base: { mm: 30, date: '20240110' }, now: { mm: 0, note: 'gone' }, node: true },
      ],
      { history: [{ date: '20240301', sum: 40 }], nonTarget: 'nonCR' },
    );
    expect(recistReportText(sheet, summarizeRecist(sheet))).toBe(
      [
        'RECIST 1.1 (baseline 10/01/2024 → follow-up 10/04/2024)',
        'Target lesions:',
        '  1. Liver: 20.0 mm → 14.0 mm',
        '  2. Lesion (node, short axis): 30.0 mm → disappeared (0 mm)',
        'Sum of diameters: 50.0 mm → 14.0 mm (−72.0% from baseline; −65.0% from nadir 40.0 mm)',
        'Non-target lesions: Non-CR/Non-PD',
        'New lesions: none',
        'Target response: PR',
        'Overall response: PR (Partial response)',
      ].join('\n'),
    );
  });

  it('leaves the current column out of the report without a target response', () => {
    const sheet = sheetOf([{ base: 22 }]);
    expect(recistReportText(sheet, summarizeRecist(sheet))).toBe('RECIST 1.1\nTarget lesions:\n  1. Lesion: 22.0 mm\nSum of diameters: 22.0 mm');
  });

  it.each([
    ['a baseline only', [{ base: 62 }], {}, 'Σ 62.0 mm'],
    ['a response', [{ base: 50, now: 32.9 }], {}, 'PR −34.2%'],
    ['a new lesion before sizes', [{ base: 50 }], { newLesion: true }, 'PD'],
    ['nothing', [], {}, undefined],
  ] as [string, L[], Partial<RecistSheet>, string | undefined][])('badge: %s', (_n, lesions, extra, badge) => {
    expect(recistBadgeText(summarizeRecist(sheetOf(lesions, extra)))).toBe(badge);
  });
});

describe('RECIST storage', () => {
  const storageWith = (items: Record<string, string> = {}) => {
    const s = new MemoryStorage();
    for (const [k, v] of Object.entries(items)) s.items.set(k, v);
    return s;
  };

  it('keeps a sheet with only a typed site, and removes the key once it is blank', () => {
    const store = storageWith();
    const sheet = emptySheet();
    sheet.lesions[0].site = 'Liver';
    expect(writeRecistSheet('P1', sheet, () => store as never)).toBe(true);
    expect(store.items.has(recistKey('P1'))).toBe(true);
    sheet.lesions[0].site = '  ';
    expect(writeRecistSheet('P1', sheet, () => store as never)).toBe(true);
    expect(store.items.has(recistKey('P1'))).toBe(false);
  });

  it('reports a refused write, and refuses to store without a patient key', () => {
    const store = storageWith();
    store.full = true;
    const sheet = sheetOf([{ base: 20 }]);
    expect(writeRecistSheet('P1', sheet, () => store as never)).toBe(false);
    store.full = false;
    expect(writeRecistSheet('', sheet, () => store as never)).toBe(false);
    expect(store.items.size).toBe(0);
  });

  it.each([
    ['seven lesions keep the first five', 7, 5],
    ['two lesions get three empty ones', 2, 5],
  ])('%s', (_n, stored, read) => {
    const lesions = Array.from({ length: stored }, (_, i) => ({ site: `S${i + 1}`, node: false, base: { mm: 10 + i, uid: 'u' } }));
    const store = storageWith({ [recistKey('P')]: JSON.stringify({ v: 1, lesions, nonTarget: 'PD' }) });
    const sheet = readRecistSheet('P', () => store as never);
    expect(sheet.lesions).toHaveLength(read);
    expect(sheet.lesions[0]).toEqual({ site: 'S1', node: false, base: { mm: 10 } });
    expect(sheet.lesions[4].site).toBe(stored >= 5 ? 'S5' : '');
    expect(sheet).toMatchObject({ nonTarget: 'PD', newLesion: false, history: [] });
  });

  it.each([['not json {'], [JSON.stringify({ v: 2, lesions: [] })], [JSON.stringify({ v: 1 })], [JSON.stringify([1, 2])]])(
    'reads %s as the empty sheet',
    (text) => {
      expect(readRecistSheet('P', () => storageWith({ [recistKey('P')]: text }) as never)).toEqual(emptySheet());
    },
  );

  it('reads damaged lesions as empty ones rather than failing', () => {
    const text = JSON.stringify({ v: 1, lesions: [null, { site: 3, base: { mm: 'x' } }, { site: 'Lung', now: { mm: 5, note: 'small' } }] });
    const sheet = readRecistSheet('P', () => storageWith({ [recistKey('P')]: text }) as never);
    expect(sheet.lesions.slice(0, 3)).toEqual([
      { site: '', node: false },
      { site: '', node: false },
      { site: 'Lung', node: false, now: { mm: 5, note: 'small' } },
    ]);
  });
});
