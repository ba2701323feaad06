// The page's only road to the native side: program commands, the host's own
// commands, events between windows and progress channels. No other module
// talks to the transport.

export interface ShellIdentity {
  label: string;
  key: string;
  ipc: string;
  /** What the program's OpenGL draws with: "software" (a rasterizer on the processor) or "hardware". */
  rendering?: string;
}

/** Large bytes travel through shared memory where the program's web-process extension offers it. */
interface SharedBytes {
  take(id: string): ArrayBuffer | null;
  put(bytes: Uint8Array): string;
}

declare global {
  interface Window {
    __QMX__?: ShellIdentity;
    __qmxDeliver?: (message: Delivery) => void;
    __qmxShared?: SharedBytes;
  }
}

const SHARED_BODY_MIN = 256 * 1024;

type Delivery = { event: string; payload: unknown } | { channel: number; message: unknown };

const identity: ShellIdentity | undefined = typeof window !== 'undefined' ? window.__QMX__ : undefined;

/** True inside the program's window; false in a plain browser (development). */
export const inShell = identity !== undefined;

/** The label of this page's window ("main", "second", "p1", ...), "" outside the shell. */
export const windowLabel = identity?.label ?? '';

export type Answer = unknown;

/** One file of an answer holding several: its bytes, taken once, or why it could not be read. */
export type SharedFile = { bytes: () => Uint8Array } | { error: string };

/** Whether answers can hold several files (the program's web-process extension is there). */
export const severalFilesAtOnce = (): boolean => inShell && typeof window !== 'undefined' && window.__qmxShared !== undefined;

function takeShared(command: string, shared: SharedBytes | undefined, id: string, size: number): Uint8Array {
  const buffer = shared?.take(id);
  if (!buffer || buffer.byteLength !== size) throw new Error(`${command}: the answer's bytes went missing`);
  return new Uint8Array(buffer);
}

async function post(command: string, body: BodyInit, headers: Record<string, string>): Promise<Answer> {
  if (!identity) throw new Error(`${command}: not available outside the program`);
  const shared = window.__qmxShared;
  if (shared && body instanceof Uint8Array && body.length >= SHARED_BODY_MIN) {
    const id = shared.put(body);
    if (id) {
      headers = { ...headers, 'x-qmx-shared-body': id };
      body = '';
    }
  }
  let response: Response;
  try {
    response = await fetch(identity.ipc, {
      method: 'POST',
      body,
      headers: { ...headers, 'x-qmx-key': identity.key, 'x-qmx-cmd': command },
    });
  } catch (error) {
    throw new Error(`${command}: ${error instanceof Error ? error.message : String(error)}`);
  }
  const type = response.headers.get('content-type') ?? '';
  if (!response.ok) throw await response.text();
  const sharedKind = response.headers.get('x-qmx-shared');
  if (sharedKind === '1') {
    const note = (await response.json()) as { id: string; size: number };
    return takeShared(command, shared, note.id, note.size);
  }
  if (sharedKind === 'files') {
    const note = (await response.json()) as { files: ({ id: string; size: number } | { error: string })[] };
    return note.files.map((file): SharedFile => {
      if ('error' in file) return { error: file.error };
      return { bytes: () => takeShared(command, shared, file.id, file.size) };
    });
  }
  if (type.startsWith('application/octet-stream')) return new Uint8Array(await response.arrayBuffer());
  return JSON.parse(await response.text());
}

/** Commands after which the page may end without its unload events. */
const pageEndingCommands = new Set(['quit_app', 'restart_app', 'update_install']);
const pageEndingHooks = new Set<() => void>();

/** Runs `fn` before the page asks to quit, restart or install an update; gives the removal. */
export function onPageEnding(fn: () => void): () => void {
  pageEndingHooks.add(fn);
  return () => void pageEndingHooks.delete(fn);
}

/**
 * Calls a command with JSON arguments. Resolves with its JSON answer, or a
 * Uint8Array for a raw byte answer; rejects with the command's error text.
 */
export function invoke<T = Answer>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  if (pageEndingCommands.has(command)) {
    for (const hook of [...pageEndingHooks]) {
      try {
        hook();
      } catch {
        // the page still ends as asked
      }
    }
  }
  return post(command, JSON.stringify(args), { 'content-type': 'application/json' }) as Promise<T>;
}

/** Calls a command with raw bytes as its body and its parameters in request headers. */
export function invokeRaw<T = Answer>(command: string, body: Uint8Array, headers: Record<string, string> = {}): Promise<T> {
  return post(command, body as unknown as BodyInit, {
    ...headers,
    'content-type': 'application/octet-stream',
    'x-qmx-raw': '1',
  }) as Promise<T>;
}

/** A progress channel handed to a command as an argument. */
export class Channel<T = unknown> {
  private static next = 1;
  readonly id = Channel.next++;
  constructor(public onmessage: (message: T) => void = () => {}) {
    channels.set(this.id, this as Channel<unknown>);
  }
  close(): void {
    channels.delete(this.id);
  }
  toJSON(): { __channel: number } {
    return { __channel: this.id };
  }
}

export type EventHandler<T = unknown> = (event: { event: string; payload: T }) => void;
export type Unlisten = () => void;

const channels = new Map<number, Channel<unknown>>();
const handlers = new Map<string, Set<EventHandler>>();

function deliver(message: Delivery): void {
  if ('channel' in message) {
    channels.get(message.channel)?.onmessage(message.message);
    return;
  }
  for (const handler of [...(handlers.get(message.event) ?? [])]) {
    try {
      handler({ event: message.event, payload: message.payload });
    } catch (error) {
      setTimeout(() => {
        throw error;
      });
    }
  }
}

if (typeof window !== 'undefined') window.__qmxDeliver = deliver;

/** Listens to an event from the native side or another window. */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  let set = handlers.get(event);
  const first = !set;
  if (!set) {
    set = new Set();
    handlers.set(event, set);
  }
  set.add(handler as EventHandler);
  if (first && inShell) await invoke('plugin:event|listen', { event });
  return () => {
    const current = handlers.get(event);
    if (!current) return;
    current.delete(handler as EventHandler);
    if (current.size === 0) {
      handlers.delete(event);
      if (inShell) invoke('plugin:event|unlisten', { event }).catch(() => {});
    }
  };
}

/** Sends an event to every window that listens to it, this one included. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke('plugin:event|emit', { event, payload: payload ?? null }) as Promise<void>;
}

/** Sends an event to the window with that label. */
export function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  return invoke('plugin:event|emit_to', { target: label, event, payload: payload ?? null }) as Promise<void>;
}

// Automation (the end-to-end tests) reaches the page's bridge here; it can do
// nothing that a script of the page itself could not.
if (typeof window !== 'undefined') {
  (window as unknown as { __qmxBridge: unknown }).__qmxBridge = { invoke, invokeRaw, listen, emit, emitTo, Channel };
}
