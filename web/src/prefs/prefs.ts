// The user's preferences, stored as one JSON object under `qmx.prefs`,
// read with validation: a stored value that fails its check reads as its
// default, the rest of the record stays as stored.

import { isAeTitle, isHostName, isPort } from './validators';

export const prefsKey = 'qmx.prefs';

export const leftToolChoices = ['scroll', 'cursor', 'wl', 'pan', 'zoom'] as const;
export const dragToolChoices = ['wl', 'zoom', 'pan'] as const;
export const sideButtonChoices = ['zoom', 'length', 'wl', 'pan', 'scroll', 'none'] as const;

/** Letters of the fixed keyboard map, which the keys tab refuses for tools. */
export const reservedKeys = ['s', 'h', 'i', 'r', 'f', 'v'];

export type LeftTool = (typeof leftToolChoices)[number];
export type DragTool = (typeof dragToolChoices)[number];
export type SideButton = (typeof sideButtonChoices)[number];

export interface PacsNode {
  aet: string;
  host: string;
  port: number;
  retrieve: 'move' | 'get';
}

export interface PacsPrefs {
  source: 'dicom' | 'gateway';
  gateway: string;
  node: PacsNode;
  ownAet: string;
  ownPort: number;
  receive: boolean;
}

export interface Prefs {
  left: LeftTool;
  right: DragTool;
  middle: DragTool;
  back: SideButton;
  forward: SideButton;
  /** Tool id → reassigned letter; an empty value removes the tool's letter. */
  keys: Record<string, string>;
  pacs: PacsPrefs;
  autoUpdate: boolean;
}

export const defaultPacsPrefs: PacsPrefs = {
  source: 'gateway',
  gateway: '',
  node: { aet: '', host: '', port: 104, retrieve: 'get' },
  ownAet: 'VELUMIX',
  ownPort: 11112,
  receive: false,
};

export const defaultPrefs: Prefs = {
  left: 'scroll',
  right: 'zoom',
  middle: 'wl',
  back: 'pan',
  forward: 'length',
  keys: {},
  pacs: defaultPacsPrefs,
  autoUpdate: true,
};

type Loose = Record<string, unknown>;

function record(value: unknown): Loose {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Loose) : {};
}

function choice<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

function emptyOr(value: unknown, valid: (text: unknown) => boolean): string {
  return typeof value === 'string' && (value === '' || valid(value)) ? value : '';
}

export function readPacsPrefs(value: unknown): PacsPrefs {
  const stored = record(value);
  const node = record(stored.node);
  return {
    source: stored.source === 'dicom' ? 'dicom' : 'gateway',
    gateway: emptyOr(stored.gateway, isHostName),
    node: {
      aet: emptyOr(node.aet, isAeTitle),
      host: emptyOr(node.host, isHostName),
      port: isPort(node.port) ? node.port : defaultPacsPrefs.node.port,
      retrieve: node.retrieve === 'move' ? 'move' : 'get',
    },
    ownAet: isAeTitle(stored.ownAet) ? stored.ownAet : defaultPacsPrefs.ownAet,
    ownPort: isPort(stored.ownPort) ? stored.ownPort : defaultPacsPrefs.ownPort,
    receive: stored.receive === true,
  };
}

function readKeys(value: unknown): Record<string, string> {
  const keys: Record<string, string> = {};
  for (const [tool, letter] of Object.entries(record(value))) {
    if (typeof letter === 'string' && /^[a-z]?$/.test(letter)) keys[tool] = letter;
  }
  return keys;
}

/** The record of a stored text (null for a missing entry). */
export function readPrefs(text: string | null): Prefs {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text ?? '{}');
  } catch {
    return { ...defaultPrefs, keys: {} };
  }
  const stored = record(parsed);
  return {
    left: choice(stored.left, leftToolChoices, defaultPrefs.left),
    right: choice(stored.right, dragToolChoices, defaultPrefs.right),
    middle: choice(stored.middle, dragToolChoices, defaultPrefs.middle),
    back: choice(stored.back, sideButtonChoices, defaultPrefs.back),
    forward: choice(stored.forward, sideButtonChoices, defaultPrefs.forward),
    keys: readKeys(stored.keys),
    pacs: readPacsPrefs(stored.pacs ?? {}),
    autoUpdate: stored.autoUpdate !== false,
  };
}
