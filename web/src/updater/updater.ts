// The page's one update state: checks and installs through the native
// updater, the start prompt's deadline and open flag, and the watchdog that
// ends a download which stopped sending bytes. Every window has its own.

export interface UpdateInfo {
  version: string;
  current: string;
  notes: string;
  date: string | null;
}

export type UpdateState =
  | { kind: 'idle' }
  | { kind: 'checking' }
  | { kind: 'latest' }
  | { kind: 'found'; info: UpdateInfo }
  | { kind: 'downloading'; info: UpdateInfo; done: number; total: number | null }
  | { kind: 'installed'; info: UpdateInfo }
  | { kind: 'error'; message: string; info?: UpdateInfo };

export interface DownloadProgress {
  done: number;
  total: number | null;
}

export const firstCheckDelayMs = 3_000;
export const promptWindowMs = 15_000;
export const checkPeriodMs = 21_600_000;
export const restartDelayMs = 1_500;
/** A download that receives nothing for this long ends in the error state. */
export const downloadStallMs = 60_000;
export const stalledText = 'ดาวน์โหลดหยุดนิ่งเกิน 60 วินาที: ตรวจอินเทอร์เน็ตแล้วกด ลองอีกครั้ง';

export interface UpdaterDeps {
  inShell: boolean;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** A progress channel for update_install; `close` ends it. */
  channel(onMessage: (message: DownloadProgress) => void): { close(): void };
  now(): number;
  errorText(error: unknown): string;
}

/** The release of a state, for the marks that say a newer version is known. */
export function updateInfoOf(state: UpdateState): UpdateInfo | null {
  switch (state.kind) {
    case 'found':
    case 'downloading':
    case 'installed':
      return state.info;
    case 'error':
      return state.info ?? null;
    default:
      return null;
  }
}

const busyKinds = new Set(['checking', 'downloading', 'installed']);
export const isUpdateBusy = (state: UpdateState) => busyKinds.has(state.kind);

export function createUpdater(deps: UpdaterDeps) {
  let state: UpdateState = { kind: 'idle' };
  let promptOpen = false;
  let deadline: Promise<number> | null = null;
  /** Each installation's number: answers of a superseded one change nothing. */
  let installRun = 0;
  const listeners = new Set<() => void>();

  const notify = () => {
    for (const l of [...listeners]) l();
  };
  const set = (next: UpdateState) => {
    state = next;
    notify();
  };

  const setPromptOpen = (open: boolean) => {
    if (promptOpen === open) return;
    promptOpen = open;
    notify();
  };

  async function checkForUpdate(options: { quiet?: boolean; deadline?: number } = {}): Promise<void> {
    const quiet = options.quiet ?? false;
    const until = options.deadline ?? 0;
    if (!deps.inShell || isUpdateBusy(state)) return;
    if (!quiet) set({ kind: 'checking' });
    let info: UpdateInfo | null;
    try {
      info = (await deps.invoke('update_check')) as UpdateInfo | null;
    } catch (error) {
      if (!quiet) set({ kind: 'error', message: deps.errorText(error) });
      return;
    }
    if (info) {
      set({ kind: 'found', info });
      if (until > 0 && deps.now() <= until) setPromptOpen(true);
    } else if (!quiet) {
      set({ kind: 'latest' });
    } else if (updateInfoOf(state)) {
      set({ kind: 'idle' });
    }
  }

  async function installUpdate(): Promise<void> {
    if (state.kind !== 'found') return;
    const { info } = state;
    const run = ++installRun;
    set({ kind: 'downloading', info, done: 0, total: null });
    let stall: ReturnType<typeof setTimeout> | undefined;
    let settle: (stalled: boolean) => void = () => {};
    const stalled = new Promise<boolean>((resolve) => (settle = resolve));
    const watch = () => {
      clearTimeout(stall);
      stall = setTimeout(() => settle(true), downloadStallMs);
    };
    watch();
    const channel = deps.channel((progress) => {
      if (run !== installRun || state.kind !== 'downloading') return;
      watch();
      set({ kind: 'downloading', info, done: progress.done, total: progress.total });
    });
    const installed = deps.invoke('update_install', { progress: channel }).then(
      () => ({ ok: true as const }),
      (error: unknown) => ({ ok: false as const, error }),
    );
    const outcome = await Promise.race([installed, stalled.then(() => ({ ok: false as const, error: null, stalled: true }))]);
    clearTimeout(stall);
    settle(false);
    if (run !== installRun) return;
    installRun += 1;
    channel.close();
    if (outcome.ok) {
      set({ kind: 'installed', info });
      setTimeout(() => void deps.invoke('restart_app').catch(() => {}), restartDelayMs);
    } else {
      const message = 'stalled' in outcome ? stalledText : deps.errorText(outcome.error);
      set({ kind: 'error', message, info });
    }
  }

  async function retryUpdate(): Promise<void> {
    await checkForUpdate();
    if (state.kind === 'found') await installUpdate();
  }

  /** The time until which a found update opens the prompt; 0 when no prompt may open in this run. */
  function promptDeadline(): Promise<number> {
    if (!deadline) {
      const asked = deps.now();
      deadline = deps
        .invoke('update_start_prompt')
        .then((yes) => (yes === true ? asked + promptWindowMs : 0))
        .catch(() => 0);
    }
    return deadline;
  }

  return {
    getState: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    isPromptOpen: () => promptOpen,
    openPrompt: () => setPromptOpen(true),
    closePrompt: () => setPromptOpen(false),
    checkForUpdate,
    installUpdate,
    retryUpdate,
    promptDeadline,
  };
}

export type Updater = ReturnType<typeof createUpdater>;
