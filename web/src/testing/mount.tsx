// Mounting components in the jsdom tests.
import { act } from 'react';
import type { ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Mounted {
  host: HTMLElement;
  render(node: ReactNode): void;
  unmount(): void;
}

export function mount(node: ReactNode): Mounted {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root: Root = createRoot(host);
  act(() => root.render(node));
  return {
    host,
    render: (next) => act(() => root.render(next)),
    unmount: () => {
      act(() => root.unmount());
      host.remove();
    },
  };
}

/** Sets an input's value as typing would (React sees the change). */
export function typeInto(input: HTMLInputElement, value: string): void {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

export function fire(target: EventTarget, event: Event): boolean {
  let result = true;
  act(() => {
    result = target.dispatchEvent(event);
  });
  return result;
}

export const press = (target: EventTarget, init: MouseEventInit = {}) =>
  fire(target, new MouseEvent('mousedown', { bubbles: true, cancelable: true, ...init }));

export const click = (target: EventTarget) => fire(target, new MouseEvent('click', { bubbles: true, cancelable: true }));

export const key = (target: EventTarget, init: KeyboardEventInit) =>
  fire(target, new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
