// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { click, fire, mount } from '../testing/mount';
import type { Mounted } from '../testing/mount';
import { Toolbar } from './Toolbar';
import type { ToolbarProps } from './Toolbar';
import type { PresetEntry } from './PresetsControl';
import { ViewMenu } from './ViewMenu';
import type { ViewMenuProps } from './ViewMenu';

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const presets: PresetEntry[] = [
  { group: 'CT', label: 'Brain', ww: 80, wl: 40, key: '1' },
  { group: 'My presets', label: 'Temporal bone', ww: 4000.4, wl: 699.6, own: 0 },
];

function bar(over: Partial<ToolbarProps> = {}) {
  const props: ToolbarProps = {
    busy: false,
    hasImage: true,
    presets,
    tool: 'scroll',
    filter: 'none',
    mpr: false,
    crosshair: false,
    canMpr: true,
    cinePlaying: false,
    canCine: true,
    canVideo: true,
    noVideoEncoder: false,
    canSend: false,
    isToolAvailable: () => true,
    onOpenFolder: vi.fn(),
    onOpenFiles: vi.fn(),
    onSelectTool: vi.fn(),
    withImage: vi.fn(),
    onCalibrate: vi.fn(),
    onCine: vi.fn(),
    onExport: vi.fn(),
    onPreset: vi.fn(),
    onCustomWindow: vi.fn(),
    onSavePreset: vi.fn(),
    onDeletePreset: vi.fn(),
    onFilter: vi.fn(),
    onMpr: vi.fn(),
    onDelete: vi.fn(),
    onClear: vi.fn(),
    onTimeCurve: vi.fn(),
    onDsa: vi.fn(),
    onAspects: vi.fn(),
    onBleedSummary: vi.fn(),
    ...over,
  };
  mounted = mount(<Toolbar {...props} />);
  const host = mounted.host;
  const enabled = () =>
    [...host.querySelectorAll<HTMLButtonElement>('header > .group button')].filter((b) => !b.disabled).map((b) => b.textContent);
  return { host, props, enabled };
}

describe('what the tool bar enables', () => {
  it.each([
    ['no image and no MPR: only the open buttons', { hasImage: false }, ['Folder', 'Files']],
    ['busy: no open buttons', { busy: true, hasImage: false }, []],
    [
      'MPR: the MPR tools, MPR itself, Delete',
      { hasImage: false, mpr: true },
      ['Folder', 'Files', 'Scroll', 'W/L', 'Pan', 'Zoom', 'Length', 'Angle', 'ROI', 'MPR', 'Delete'],
    ],
    [
      'an image of a single-image series that cannot make MPR',
      { canCine: false, canMpr: false },
      ['Folder', 'Files', 'Scroll', 'Cursor', 'W/L', 'Pan', 'Zoom', 'Loupe', 'Length', 'Auto size', 'Angle', 'Cobb', 'CTR', 'ROI', 'Probe', 'Arrow', 'More', 'Invert', 'Rotate', 'Flip', 'Reset', 'Calibrate', 'Delete', 'Clear', 'Export'],
    ],
    [
      'only the viewing tools installed, no feature modules: their controls stay disabled',
      {
        isToolAvailable: (id: string) => ['scroll', 'wl', 'pan', 'zoom', 'magnify'].includes(id),
        onCalibrate: undefined,
        onCine: undefined,
        onExport: undefined,
        onMpr: undefined,
        onDelete: undefined,
        onClear: undefined,
      },
      ['Folder', 'Files', 'Scroll', 'W/L', 'Pan', 'Zoom', 'Loupe', 'More', 'Invert', 'Rotate', 'Flip', 'Reset'],
    ],
    [
      'MPR without its module: nothing of MPR acts',
      { hasImage: false, mpr: true, onMpr: undefined, onDelete: undefined },
      ['Folder', 'Files', 'Scroll', 'W/L', 'Pan', 'Zoom', 'Length', 'Angle', 'ROI'],
    ],
  ])('%s', (_name, over, enabled) => {
    expect(bar(over).enabled()).toEqual(enabled);
  });

  it('disables the More menu entries whose tools or features are not installed', () => {
    const { host, props } = bar({ isToolAvailable: (id) => id === 'polygon', onDsa: undefined, onAspects: undefined });
    click([...host.querySelectorAll('button')].find((b) => b.textContent === 'More')!);
    const items = [...document.querySelectorAll<HTMLButtonElement>('.export-menu .menu-item')];
    expect(items.filter((b) => !b.disabled).map((b) => b.children[1].textContent)).toEqual(['Polygon', 'Time curve ของ ROI', 'ภาพสรุป Bleed volume']);
    click(items[0]);
    expect(vi.mocked(props.onSelectTool).mock.calls).toEqual([['polygon']]);
    expect(document.querySelector('.export-menu')).toBeNull();
  });

  it('draws the Presets control disabled without an image, and drops My presets and filters in MPR', () => {
    const { host } = bar({ hasImage: false });
    expect(host.querySelector('.select-btn')!.className).toBe('select-btn disabled');
    mounted!.unmount();
    const mpr = bar({ hasImage: false, mpr: true });
    expect(mpr.host.querySelector('.select-btn')!.className).toBe('select-btn');
    const groups = [...mpr.host.querySelectorAll('optgroup')].map((g) => g.label);
    expect(groups).toEqual(['CT', 'My presets']);
  });

  it('lists presets with their key, rounded values and the user\'s own for deletion, and always returns to its first entry', () => {
    const { host, props } = bar();
    const select = host.querySelector('select')!;
    const options = [...select.querySelectorAll('option')].map((o) => [o.value, o.textContent]);
    expect(options).toEqual([
      ['', 'Presets'],
      ['custom', 'กำหนด W/L เอง… (⇧W)'],
      ['0', '1  Brain (80/40)'],
      ['1', '    Temporal bone (4000/700)'],
      ['save', '＋ บันทึก W/L ตอนนี้เป็น preset…'],
      ['del:0', '✕ ลบ Temporal bone'],
      ['f:none', '✓ Off'],
      ['f:sharpen', '    Sharpen'],
      ['f:sharpen2', '    Sharpen +'],
      ['f:smooth', '    Smooth'],
      ['f:smooth2', '    Smooth +'],
    ]);
    expect([...select.querySelectorAll('optgroup')].map((g) => g.label)).toContain('แก้ไข My presets');
    for (const value of ['0', '0', 'del:0', 'f:smooth']) {
      select.value = value;
      select.dispatchEvent(new Event('change', { bubbles: true }));
    }
    expect(vi.mocked(props.onPreset).mock.calls).toEqual([[presets[0]], [presets[0]]]);
    expect(vi.mocked(props.onDeletePreset).mock.calls).toEqual([[0]]);
    expect(vi.mocked(props.onFilter).mock.calls).toEqual([['smooth']]);
    expect(select.value).toBe('');
  });

  it('shows a selected More tool on its button and marks only the chosen tool', () => {
    const { host } = bar({ tool: 'bleed' });
    const more = [...host.querySelectorAll('button')].find((b) => b.getAttribute('aria-haspopup') === 'menu' && b.textContent === 'Bleed volume');
    expect(more?.className).toBe('on');
    expect(host.querySelectorAll('[role=radio][aria-checked=true]')).toHaveLength(0);
    mounted!.unmount();
    const crosshair = bar({ tool: 'zoom', crosshair: true });
    expect(crosshair.host.querySelectorAll('[role=radio][aria-checked=true]')).toHaveLength(0);
  });

  it('opens the export menu with MP4 disabled and the send entry explaining what is missing', () => {
    const { host, props } = bar({ canVideo: false });
    const exportButton = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Export')!;
    click(exportButton);
    const items = [...document.querySelectorAll<HTMLButtonElement>('.export-menu .menu-item')];
    expect(items.find((b) => b.textContent === 'MP4: ทั้ง series (วิดีโอ)')!.disabled).toBe(true);
    const send = items.find((b) => b.textContent === 'ส่งทั้ง series ไป DICOM PACS')!;
    expect([send.disabled, send.title]).toEqual([true, 'ตั้ง DICOM PACS ก่อน: Settings › PACS']);
    click(items.find((b) => b.textContent === 'PNG: ภาพที่เห็น')!);
    expect(vi.mocked(props.onExport!).mock.calls).toEqual([['png']]);
    expect(document.querySelector('.export-menu')).toBeNull();
  });
});

describe('the keyboard after a control of the bar was used', () => {
  const use = (control: HTMLElement, how: 'click' | 'change') => {
    control.focus();
    expect(document.activeElement).toBe(control);
    if (how === 'click') click(control);
    else fire(control, new Event('change', { bubbles: true }));
    return document.activeElement;
  };

  it.each([
    ['a preset chosen in the list', (host: HTMLElement) => host.querySelector('select')!, 'change', '0'],
    ['a tool button', (host: HTMLElement) => host.querySelector<HTMLElement>('[role=radio]')!, 'click', undefined],
    ['Invert', (host: HTMLElement) => [...host.querySelectorAll<HTMLElement>('button')].find((b) => b.textContent === 'Invert')!, 'click', undefined],
  ] as const)('goes back to the viewer after %s', (_name, find, how, value) => {
    const { host, props } = bar();
    const control = find(host);
    if (value !== undefined) (control as HTMLSelectElement).value = value;
    expect(use(control, how)).toBe(document.body);
    if (value !== undefined) expect(vi.mocked(props.onPreset).mock.calls).toEqual([[presets[0]]]);
  });

  it('stays in the HN field while it is typed into', () => {
    const { host } = bar({ searchBox: <div className="group pacs-search"><input aria-label="HN" /></div> });
    const field = host.querySelector('input')!;
    expect(use(field, 'click')).toBe(field);
  });
});

describe('the view menu', () => {
  function viewMenu(over: Partial<ViewMenuProps> = {}) {
    const props: ViewMenuProps = {
      view: { text: true, measurements: true, overlays: true },
      namesHidden: false,
      refLines: false,
      canLines: true,
      hasImage: true,
      tags: false,
      onAction: vi.fn(),
      ...over,
    };
    mounted = mount(<ViewMenu {...props} />);
    const button = mounted.host.querySelector('button')!;
    return { host: mounted.host, button, props };
  }

  it.each([
    ['everything shown', {}, false],
    ['corner text hidden', { view: { text: false, measurements: true, overlays: true } }, true],
    ['measurements hidden', { view: { text: true, measurements: false, overlays: true } }, true],
    ['overlays hidden', { view: { text: true, measurements: true, overlays: false } }, true],
    ['names hidden (not a view flag)', { namesHidden: true }, false],
  ])('highlights its button with %s', (_name, over, on) => {
    const { button } = viewMenu(over);
    expect(button.className === 'on').toBe(on);
    expect(button.title).toBe(on ? 'มีบางอย่างซ่อนอยู่ · กดเพื่อดู' : 'แสดงหรือซ่อน: ตัวหนังสือบนภาพ เส้นอ้างอิง ข้อมูลคนไข้ เส้นวัด DICOM overlay');
  });

  it('marks what is on, disables lines with one cell and tags without an image, and stays open after a choice', () => {
    const { button, props } = viewMenu({ canLines: false, hasImage: false, namesHidden: true, refLines: true });
    click(button);
    const rows = [...document.querySelectorAll<HTMLButtonElement>('.view-menu .menu-item')];
    expect(rows.map((r) => [r.querySelector('.menu-check')!.textContent, r.children[1].textContent, r.disabled])).toEqual([
      ['✓', 'ตัวหนังสือมุมภาพ', false],
      ['✓', 'เส้นอ้างอิง (Show lines)', true],
      ['✓', 'เส้นวัด', false],
      ['✓', 'DICOM overlay', false],
      ['', 'ข้อมูลคนไข้', false],
      ['', 'DICOM tags', true],
    ]);
    click(rows[4]);
    expect(vi.mocked(props.onAction).mock.calls).toEqual([['patient']]);
    expect(document.querySelector('.view-menu')).not.toBeNull();
  });
});
