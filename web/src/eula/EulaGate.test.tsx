// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EulaGate } from './EulaGate';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | undefined;
let host: HTMLElement;

function mount(): void {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root!.render(<EulaGate><p id="app">application</p></EulaGate>));
}

afterEach(() => {
  act(() => root?.unmount());
  host?.remove();
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('terms gate', () => {
  it.each([
    ['absent', null, false],
    ['older', '1.1', false],
    ['other text', 'yes', false],
    ['current', '1.2', true],
  ])('stored version %s', (_name, stored, showsApp) => {
    if (stored !== null) localStorage.setItem('qmx.eula', stored);
    mount();
    expect(!!host.querySelector('#app')).toBe(showsApp);
    expect(!!host.querySelector('.eula-card')).toBe(!showsApp);
  });

  it('asks again when the storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    mount();
    expect(host.querySelector('.license-backdrop.solid')).not.toBeNull();
  });

  it('accepts only once the box is ticked, and stores the version', () => {
    mount();
    const accept = [...host.querySelectorAll('button')].find((b) => b.textContent === 'ยอมรับ')!;
    const tick = host.querySelector<HTMLInputElement>('.eula-tick input')!;
    expect(accept.disabled).toBe(true);
    act(() => tick.click());
    expect(accept.disabled).toBe(false);
    act(() => tick.click());
    expect(accept.disabled).toBe(true);
    act(() => tick.click());
    act(() => accept.click());
    expect(host.querySelector('#app')).not.toBeNull();
    expect(localStorage.getItem('qmx.eula')).toBe('1.2');
  });

  it('keeps the acceptance for the page when the write fails', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    mount();
    act(() => host.querySelector<HTMLInputElement>('.eula-tick input')!.click());
    act(() => [...host.querySelectorAll('button')].find((b) => b.textContent === 'ยอมรับ')!.click());
    expect(host.querySelector('#app')).not.toBeNull();
  });
});
