// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { click, mount } from '../../testing/mount';
import type { Mounted } from '../../testing/mount';
import { createStore } from '../controller';
import { makeWindow } from '../../testing/appHarness';
import { usePartnerMismatch } from '../usePartnerMismatch';
import { StatusBar } from './StatusBar';
import type { StatusBarProps } from './StatusBar';

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  vi.useRealTimers();
});

function statusBar(over: Partial<StatusBarProps> = {}) {
  const props: StatusBarProps = {
    startScreen: false,
    sidebarOpen: true,
    backgroundProgress: null,
    pairNumber: 0,
    partnerMismatch: false,
    patientCount: 1,
    statusText: '',
    recistPatient: '',
    recistShown: false,
    recistBadge: null,
    inShell: true,
    hasImage: true,
    onToggleSidebar: vi.fn(),
    onOpenSettings: vi.fn(),
    onToggleRecist: vi.fn(),
    onFeedback: vi.fn(),
    onNewWindow: vi.fn(),
    onSecondWindow: vi.fn(),
    onToggleTags: vi.fn(),
    ...over,
  };
  mounted = mount(<StatusBar {...props} />);
  const host = mounted.host;
  const texts = (selector: string) => [...host.querySelectorAll(selector)].map((e) => e.textContent);
  return { host, props, texts };
}

describe('the status bar', () => {
  it.each([
    ['the start screen', { startScreen: true }, null],
    ['the study bar open', { sidebarOpen: true }, 'ย่อแถบบน ให้ภาพสูงขึ้น (S)'],
    ['the study bar collapsed', { sidebarOpen: false }, 'ขยายแถบบน: การตรวจและ series (S)'],
  ])('sidebar switch on %s', (_name, over, title) => {
    const button = statusBar(over).host.querySelector('[aria-label=Sidebar]');
    expect(button?.getAttribute('title') ?? null).toBe(title);
  });

  it.each([
    ['one patient in the main pair', {}, []],
    ['the window of pair 2', { pairNumber: 2 }, ['คนไข้อีกคน · 3']],
    ['two patients side by side', { patientCount: 2 }, ['⚠ เปิดภาพของคนไข้ 2 คนอยู่ในหน้าต่างนี้']],
    ['a paired window with another patient', { partnerMismatch: true }, ['⚠ อีกหน้าต่างเปิดคนไข้คนละคนกับหน้าต่างนี้ · กด Close All แล้วเปิดใหม่']],
    ['a message', { statusText: 'ไม่พบภาพ DICOM ใหม่' }, ['ไม่พบภาพ DICOM ใหม่']],
  ])('left part with %s', (_name, over, shown) => {
    expect(statusBar(over).texts('.status-left > span')).toEqual(shown);
  });

  it.each([
    ['inside the program', {}, ['Settings', 'ส่งความเห็น', 'New Window', '2nd Window', 'DICOM tags']],
    ['in a browser', { inShell: false }, ['Settings', 'ส่งความเห็น', 'DICOM tags']],
    ['with an update and a RECIST patient', { updateVersion: '1.5.0', recistPatient: '12345', recistBadge: 'PR' }, ['อัปเดต 1.5.0', 'RECIST · PR', 'Settings', 'ส่งความเห็น', 'New Window', '2nd Window', 'DICOM tags']],
  ])('right part %s, the disclaimer always last', (_name, over, buttons) => {
    const { texts, host } = statusBar(over);
    expect(texts('.status-right > button')).toEqual(buttons);
    expect(host.querySelector('.status-right > :last-child')!.textContent).toBe('สำหรับดูประกอบเท่านั้น ไม่ใช้เป็น primary diagnosis');
  });

  it('opens the settings at the update tab while an update waits, else at the mouse tab', () => {
    const first = statusBar({ updateVersion: '1.5.0' });
    click([...first.host.querySelectorAll('button')].find((b) => b.textContent?.startsWith('Settings'))!);
    expect(first.host.querySelector('.badge-dot')).not.toBeNull();
    mounted!.unmount();
    const second = statusBar();
    click([...second.host.querySelectorAll('button')].find((b) => b.textContent === 'Settings')!);
    expect(vi.mocked(first.props.onOpenSettings).mock.calls).toEqual([['update']]);
    expect(vi.mocked(second.props.onOpenSettings).mock.calls).toEqual([['mouse']]);
    expect(second.host.querySelector('.badge-dot')).toBeNull();
  });

  it('disables DICOM tags without an image', () => {
    const { host } = statusBar({ hasImage: false });
    expect([...host.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === 'DICOM tags')!.disabled).toBe(true);
  });
});

describe("the alert that the paired window shows another patient", () => {
  function Probe({ store, partner, ids }: { store: ReturnType<typeof createStore>; partner: string | null; ids: string }) {
    usePartnerMismatch(store, partner, ids);
    return null;
  }

  it('comes after 4 s of disagreement and goes at once when they agree', () => {
    vi.useFakeTimers();
    const { store } = makeWindow();
    mounted = mount(<Probe store={store} partner="777" ids="12345" />);
    act(() => void vi.advanceTimersByTime(3999));
    expect(store.state.partnerMismatch).toBe(false);
    act(() => void vi.advanceTimersByTime(1));
    expect(store.state.partnerMismatch).toBe(true);
    mounted.render(<Probe store={store} partner="12345" ids="12345" />);
    expect(store.state.partnerMismatch).toBe(false);
  });

  it.each([
    ['a short disagreement', '777', '12345', 2000],
    ['a partner showing nobody', '', '12345', 10_000],
    ['no paired window', null, '12345', 10_000],
    ['this window showing nobody', '777', '', 10_000],
  ])('shows nothing for %s', (_name, partner, ids, wait) => {
    vi.useFakeTimers();
    const { store } = makeWindow();
    mounted = mount(<Probe store={store} partner={partner} ids={ids} />);
    act(() => void vi.advanceTimersByTime(wait));
    mounted.render(<Probe store={store} partner="12345" ids="12345" />);
    act(() => void vi.advanceTimersByTime(10_000));
    expect(store.state.partnerMismatch).toBe(false);
  });
});
