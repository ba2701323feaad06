// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PacsList, PacsStudy } from '../app/state/appState';
import { layoutOf } from '../grid/layouts';
import { click, fire, mount, typeInto, type Mounted } from '../testing/mount';
import { makeSeries, makeStudy } from '../testing/studies';
import type { Study } from '../study/types';
import { StudyBar, type StudyBarProps } from './StudyBar';

vi.mock('../grid/SeriesThumb', () => ({ SeriesThumb: () => <canvas className="thumb" /> }));

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const pacsStudy = (studyUid: string, date: string, modality: string, patientName = 'SOMCHAI'): PacsStudy => ({
  studyUid,
  date,
  time: '090000',
  modality,
  description: `${modality} exam`,
  accession: '',
  patientName,
  patientSex: 'M',
  patientAge: '045Y',
});

function props(over: Partial<StudyBarProps> = {}): StudyBarProps {
  const nothing = () => {};
  return {
    collapsed: false,
    onToggle: nothing,
    studies: [],
    others: [],
    onPatient: nothing,
    pacs: null,
    openingKeys: new Set(),
    activeStudyKey: '',
    onOpen: nothing,
    onDrop: nothing,
    shownKeys: [],
    activeKey: null,
    onSelect: nothing,
    onDropSeries: nothing,
    onCloseAll: nothing,
    onCloseStudy: nothing,
    activeReportKey: null,
    onOpenReport: nothing,
    autoPrior: true,
    onAutoPrior: nothing,
    layout: layoutOf(1, 2),
    onLayout: nothing,
    syncSlice: false,
    onSyncSlice: nothing,
    syncVoi: false,
    onSyncVoi: nothing,
    linked: false,
    refLines: false,
    onRefLines: nothing,
    hasImage: true,
    tags: false,
    view: { text: true, measurements: true, overlays: true },
    namesHidden: false,
    ...over,
  };
}

const $ = (selector: string) => mounted!.host.querySelector<HTMLElement>(selector);
const $$ = (selector: string) => [...mounted!.host.querySelectorAll<HTMLElement>(selector)];
const button = (label: string) => $$('button').find((b) => b.textContent?.trim() === label || b.getAttribute('aria-label') === label)!;

const ct = makeStudy('ct', '20240110', [makeSeries('Axial', { key: 'ax', images: 12 }), makeSeries('Lung', { key: 'lung', images: 6 })], {
  description: 'CT CHEST',
  patientName: 'SOMCHAI JAIDEE',
  patientId: '12345',
});

describe('study bar switches', () => {
  it.each([
    [1, 1, false, { sync: true, lines: true }],
    [1, 1, true, { sync: false, lines: true }],
    [1, 2, false, { sync: false, lines: false }],
  ])('layout %i×%i, paired %s: disabled %j', (rows, cols, linked, disabled) => {
    mounted = mount(<StudyBar {...props({ layout: layoutOf(rows, cols), linked, studies: [ct] })} />);
    expect((button('Sync view') as HTMLButtonElement).disabled).toBe(disabled.sync);
    expect((button('Sync W/L') as HTMLButtonElement).disabled).toBe(disabled.sync);
    expect((button('Show lines') as HTMLButtonElement).disabled).toBe(disabled.lines);
  });

  it('hands the new value of a switch and the chosen layout', () => {
    const onSyncSlice = vi.fn();
    const onLayout = vi.fn();
    mounted = mount(<StudyBar {...props({ studies: [ct], syncSlice: true, onSyncSlice, onLayout })} />);
    expect(button('Sync view').getAttribute('aria-pressed')).toBe('true');
    click(button('Sync view'));
    expect(onSyncSlice).toHaveBeenCalledWith(false);
    click($('[role=radiogroup] [aria-label="2×2"]')!);
    expect(onLayout).toHaveBeenCalledWith(expect.objectContaining({ rows: 2, cols: 2 }));
    expect($('[role=radiogroup] [aria-label="1×2"]')!.getAttribute('aria-checked')).toBe('true');
  });

  it('disables the close buttons without their actions, and the hide-names button until names can be hidden', () => {
    mounted = mount(<StudyBar {...props({ studies: [ct], onCloseAll: undefined, onCloseStudy: undefined })} />);
    expect((button('Close All') as HTMLButtonElement).disabled).toBe(true);
    expect((button('ปิดการตรวจนี้') as HTMLButtonElement).disabled).toBe(true);
    expect((button('Hide name/HN') as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('patients in the bar', () => {
  const other = (key: string, name: string, id: string, count = 1): Study[] =>
    Array.from({ length: count }, (_, i) => makeStudy(`${key}-${i}`, '20230101', [], { patientName: name, patientId: id }));

  it('has no switch with one patient; with three it reads 1/3 and lists the other two', () => {
    mounted = mount(<StudyBar {...props({ studies: [ct] })} />);
    expect($('.patient-switch')).toBeNull();
    expect($('.patient')!.textContent).toBe('SOMCHAI JAIDEE');
    expect($('.patient-id')!.textContent).toBe('HN 12345 · M');
    const onPatient = vi.fn();
    mounted.render(<StudyBar {...props({ studies: [ct], others: [other('b', 'SOMSRI', '222', 2), other('c', '', '')], onPatient })} />);
    expect($('.patient-switch > span')!.textContent).toBe('1/3 ▾');
    const options = $$('.patient-switch option').map((o) => o.textContent);
    expect(options).toEqual(['เลือกคนไข้', 'SOMSRI · HN 222 · 2 การตรวจ', '(ไม่มีชื่อ) · HN – · 1 การตรวจ']);
    const select = $('.patient-switch select') as HTMLSelectElement;
    select.value = 'b-0';
    fire(select, new Event('change', { bubbles: true }));
    expect(onPatient).toHaveBeenCalledWith('b-0');
  });

  it('masks names and HN while hidden', () => {
    mounted = mount(<StudyBar {...props({ studies: [ct], others: [other('b', 'SOMSRI', '222')], namesHidden: true })} />);
    expect($('.patient')!.textContent).toBe('ซ่อนชื่อ');
    expect($('.patient-id')!.textContent).toBe('HN ••••• · M');
    expect($$('.patient-switch option')[1].textContent).toBe('คนไข้อีกคน 1 · 1 การตรวจ');
  });
});

describe('exam list', () => {
  const list = (hn: string, studies: PacsStudy[]): PacsList => ({ hn, loading: false, studies });
  const seven = [
    pacsStudy('a', '20240701', 'CT'),
    pacsStudy('b', '20240601', 'MR'),
    pacsStudy('c', '20240501', 'CT'),
    pacsStudy('d', '20240401', 'MR'),
    pacsStudy('e', '20240301', 'CR'),
    pacsStudy('f', '20240201', 'CT'),
    pacsStudy('g', '20240101', 'MR'),
  ];

  it('filters by modality, counts what it shows, and a new HN clears filter and search', () => {
    mounted = mount(<StudyBar {...props({ pacs: list('12345', seven) })} />);
    expect($$('.pacs-filter button').map((b) => b.textContent)).toEqual(['All 7', 'CT 3', 'MR 3', 'CR 1']);
    click(button('CT 3'));
    click(button('MR 3'));
    expect($('.studies-head span')!.textContent).toBe('6 จาก 7 การตรวจ');
    expect($$('.pacs-row')).toHaveLength(6);
    typeInto($('input[aria-label="ค้นหาการตรวจ"]') as HTMLInputElement, '06/2567');
    expect($$('.pacs-row').map((r) => r.dataset.key)).toEqual(['b']);
    mounted.render(<StudyBar {...props({ pacs: list('999', seven) })} />);
    expect($('.studies-head span')!.textContent).toBe('7 การตรวจ');
    expect(($('input[aria-label="ค้นหาการตรวจ"]') as HTMLInputElement).value).toBe('');
    expect(button('All 7').getAttribute('aria-pressed')).toBe('true');
  });

  it('offers the search box only from four exams, and says when nothing matches', () => {
    mounted = mount(<StudyBar {...props({ pacs: list('1', seven.slice(0, 3)) })} />);
    expect($('input[aria-label="ค้นหาการตรวจ"]')).toBeNull();
    mounted.render(<StudyBar {...props({ pacs: list('1', seven.slice(0, 4)) })} />);
    typeInto($('input[aria-label="ค้นหาการตรวจ"]') as HTMLInputElement, 'nothing');
    expect($('.exam-none')!.textContent).toBe('ไม่มีการตรวจที่ตรงกับที่ค้นหา');
  });

  it('marks rows of another patient, masked while names are hidden, and an open row with its image count', () => {
    const pacs = list('12345', [pacsStudy('ct', '20240110', 'CT'), pacsStudy('x', '20240105', 'MR', 'OTHER^PERSON')]);
    const studies = [ct, makeStudy('y', '20230101', [], { patientName: 'SOMSRI', patientId: '999' })];
    mounted = mount(<StudyBar {...props({ pacs, studies, activeStudyKey: 'ct', openingKeys: new Set(['x']) })} />);
    const rows = $$('.pacs-row');
    expect(rows.map((r) => r.className)).toEqual(['pacs-row opened active', 'pacs-row', 'pacs-row opened']);
    expect(rows[0].querySelector('.state')!.textContent).toBe('18');
    expect(rows[1].querySelector('.state')!.textContent).toBe('กำลังเปิด…');
    expect(rows[1].querySelector('.other-patient')).toBeNull();
    expect(rows[2].querySelector('.other-patient')!.textContent).toBe('⚠ SOMSRI ');
    mounted.render(<StudyBar {...props({ pacs, studies, activeStudyKey: 'ct', namesHidden: true })} />);
    expect($$('.pacs-row')[2].querySelector('.other-patient')!.textContent).toBe('⚠ คนละคนไข้ ');
  });

  it('notes a search that found nothing, prefixed with the HN when another patient is shown', () => {
    mounted = mount(<StudyBar {...props({ pacs: list('777', []), studies: [ct], activeStudyKey: 'ct' })} />);
    expect($('.pacs-note')!.textContent).toBe('HN 777: ไม่พบการตรวจของ HN นี้');
    mounted.render(<StudyBar {...props({ pacs: { hn: '777', loading: false, studies: [], error: 'PACS ไม่ตอบ' } })} />);
    expect($('.pacs-note.error')!.textContent).toBe('PACS ไม่ตอบ');
  });
});

describe('series strip', () => {
  it('marks the active and shown series, opens reports and closes a study', () => {
    const report = { kind: 'report', format: 'pdf', sopUID: 'r1', title: '', date: '20240111' } as never;
    const study = { ...ct, reports: [report] };
    const onOpenReport = vi.fn();
    const onCloseStudy = vi.fn();
    mounted = mount(
      <StudyBar {...props({ studies: [study], activeStudyKey: 'ct', shownKeys: ['ax', 'lung'], activeKey: 'lung', onOpenReport, onCloseStudy })} />,
    );
    expect($$('.series-item').map((i) => i.className)).toEqual(['series-item shown', 'series-item active']);
    expect($$('.series-item .series-count').map((c) => c.textContent)).toEqual(['CT · 12 ภาพ', 'CT · 6 ภาพ']);
    expect($('.report-item')!.textContent).toBe('ผลอ่าน11/01/2024');
    click($('.report-item')!);
    expect(onOpenReport).toHaveBeenCalledWith(report);
    click(button('ปิดการตรวจนี้'));
    expect(onCloseStudy).toHaveBeenCalledWith('ct');
  });

  it('shows one line when collapsed', () => {
    mounted = mount(<StudyBar {...props({ studies: [ct], activeStudyKey: 'ct', collapsed: true })} />);
    expect($('.collapsed-line')!.textContent).toBe('10/01/2024 · CT · CT CHEST');
    expect(button('▼ ขยาย').title).toBe('ขยายแถบ: การตรวจและ series (S)');
  });
});
