// What the native side hands over: paths and velumix:// patient links.
import { inShell, invoke, listen } from './bridge';

export interface PatientLink {
  hn: string;
  study?: string;
}

const HN = /^[0-9]{1,9}$/;
const UID = /^[0-9]+(\.[0-9]+)+$/;

/** A patient request from a link, or null when the link names no patient. */
export function parseDeepLink(text: string): PatientLink | null {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.protocol !== 'velumix:') return null;
  const candidate =
    url.host === 'hn' ? (url.pathname.split('/').find((s) => s !== '') ?? '') : (url.searchParams.get('hn') ?? '');
  const hn = decodeSegment(candidate).trim();
  if (!HN.test(hn)) return null;
  const study = url.searchParams.get('study') ?? '';
  return study.length <= 64 && UID.test(study) ? { hn, study } : { hn };
}

function decodeSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

export type OpenedReceiver = (paths: string[], links: PatientLink[]) => void;

/** Splits handed-over items into paths and parsed links, in order. */
export function splitOpened(items: string[]): { paths: string[]; links: PatientLink[] } {
  const paths: string[] = [];
  const links: PatientLink[] = [];
  for (const item of items) {
    if (item.startsWith('velumix:')) {
      const link = parseDeepLink(item);
      if (link) links.push(link);
    } else {
      paths.push(item);
    }
  }
  return { paths, links };
}

/** The handed-over items asked for at the page's start, not yet given to a watcher. */
let takenEarly: Promise<string[]> | null = null;

/**
 * Asks for the handed-over items at once, while the page is still being set
 * up: the files a program was started with then start opening as soon as the
 * window's watcher is in place, without a further round trip. The first
 * `watchOpened` delivers them; until then the same answer is given again.
 */
export function takeOpenedEarly(): Promise<string[]> | null {
  if (!inShell) return null;
  if (!takenEarly) takenEarly = invoke<string[]>('take_opened').catch(() => []);
  return takenEarly;
}

/**
 * Delivers handed-over items: those asked for early, then once the
 * qmx-opened listener is in place, and again on every qmx-opened, always in
 * the order they were taken. Gives back the function that stops it.
 */
export function watchOpened(onOpened: OpenedReceiver): () => void {
  const early = takenEarly;
  takenEarly = null;
  const deliver = (items: string[]) => {
    if (!Array.isArray(items) || items.length === 0) return;
    const { paths, links } = splitOpened(items);
    onOpened(paths, links);
  };
  const delivered = early ? early.then(deliver) : Promise.resolve();
  const take = async () => {
    await delivered.catch(() => {}); // the early items came first; a failure there stops no later take
    let items: string[];
    try {
      items = await invoke<string[]>('take_opened');
    } catch {
      return;
    }
    deliver(items);
  };
  const registered = listen('qmx-opened', () => {
    void take();
  }).then((unlisten) => {
    void take();
    return unlisten;
  });
  return () => {
    void registered.then((unlisten) => unlisten());
  };
}
