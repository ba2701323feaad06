// The page's PACS client: the DICOM node when the preferences choose one and
// name it, else the hospital's HTTP gateway. Every operation reads the
// preferences at the moment it is called; outside the program nothing of
// the native side exists.

import { getPrefs } from '../prefs/prefsStore';
import type { PacsPrefs } from '../prefs/prefs';
import { inShell, invoke } from '../shell/bridge';
import type { PacsStudy } from '../app/state/appState';

export const shellOnlyText = 'PACS ใช้ได้ในแอปเท่านั้น';

/** The DICOM node and this station's AE title, as the native commands take them. */
export interface NodeArgs {
  aet: string;
  host: string;
  port: number;
  retrieve: 'get' | 'move';
  ownAet: string;
}

export interface PacsSeries {
  seriesUid: string;
  sops: string[];
}

export interface PacsSeriesList {
  date: string;
  series: PacsSeries[];
}

/** What a `pacs:` image needs to be fetched; `node` is null for the gateway. */
export interface PacsInstanceRef {
  studyUid: string;
  seriesUid: string;
  sopUid: string;
  date: string;
  node: NodeArgs | null;
}

export interface PacsClient {
  dicomNode(): NodeArgs | null;
  searchStudies(hn: string): Promise<PacsStudy[]>;
  fetchSeries(studyUid: string): Promise<PacsSeriesList>;
  fetchInstance(ref: PacsInstanceRef): Promise<Uint8Array>;
}

/** The configured node whenever its AE title and host are set, whatever the search source. */
export function nodeOf(pacs: PacsPrefs): NodeArgs | null {
  const { aet, host, port, retrieve } = pacs.node;
  if (aet === '' || host === '') return null;
  return { aet, host, port, retrieve, ownAet: pacs.ownAet };
}

/** The node searches and loads go to: only with the source "dicom". */
export function dicomNodeOf(pacs: PacsPrefs): NodeArgs | null {
  return pacs.source === 'dicom' ? nodeOf(pacs) : null;
}

export const dicomNode = (): NodeArgs | null => dicomNodeOf(getPrefs().pacs);
export const sendNode = (): NodeArgs | null => nodeOf(getPrefs().pacs);

type Call = (command: string, args: Record<string, unknown>) => Promise<unknown>;

/** A client over a command call; `shell` false makes every operation fail as in a plain browser. */
export function createPacsClient(call: Call, shell: boolean, prefs: () => PacsPrefs = () => getPrefs().pacs): PacsClient {
  const run = async <T>(command: string, args: Record<string, unknown>): Promise<T> => {
    if (!shell) throw new Error(shellOnlyText);
    return (await call(command, args)) as T;
  };
  const node = () => dicomNodeOf(prefs());
  return {
    dicomNode: node,
    searchStudies(hn) {
      const n = node();
      return n ? run('dimse_studies', { node: n, hn }) : run('pacs_studies', { gateway: prefs().gateway, hn });
    },
    fetchSeries(studyUid) {
      const n = node();
      return n ? run('dimse_series', { node: n, studyUid }) : run('pacs_series', { gateway: prefs().gateway, studyUid });
    },
    fetchInstance(ref) {
      const { studyUid, seriesUid, sopUid, date } = ref;
      if (ref.node) return run('dimse_image', { node: ref.node, studyUid, seriesUid, sopUid });
      return run('pacs_image', { gateway: prefs().gateway, studyUid, seriesUid, sopUid, date });
    },
  };
}

export const pacsClient: PacsClient = createPacsClient((command, args) => invoke(command, args), inShell);
