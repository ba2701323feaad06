import { describe, expect, it } from 'vitest';
import { defaultPacsPrefs, defaultPrefs, prefsKey, readPrefs } from './prefs';
import { createPrefsStore } from './prefsStore';
import { isAeTitle, isHostName, isPort } from './validators';

const stored = (value: unknown) => readPrefs(JSON.stringify(value));

describe('reading stored preferences', () => {
  it.each([
    ['a missing entry', null],
    ['a corrupted text', '{"left": "scroll",'],
    ['a text that is not an object', '"wl"'],
  ])('gives every default for %s', (_name, text) => {
    expect(readPrefs(text)).toEqual(defaultPrefs);
  });

  it.each([
    [{ left: 'length' }, 'left', 'scroll'],
    [{ left: 'pan' }, 'left', 'pan'],
    [{ right: 'scroll' }, 'right', 'zoom'],
    [{ middle: 'pan' }, 'middle', 'pan'],
    [{ back: 'none' }, 'back', 'none'],
    [{ forward: 'cursor' }, 'forward', 'length'],
    [{ autoUpdate: false }, 'autoUpdate', false],
    [{ autoUpdate: 'false' }, 'autoUpdate', true],
    [{}, 'autoUpdate', true],
  ])('%j reads %s as %j', (value, field, expected) => {
    expect(stored(value)[field as keyof typeof defaultPrefs]).toEqual(expected);
  });

  it('keeps only tool letters that are empty or one lower-case letter', () => {
    expect(stored({ keys: { length: 'K', angle: '', zoom: 'z', pan: 'pp', wl: 3 } }).keys).toEqual({ angle: '', zoom: 'z' });
    expect(stored({ keys: ['a'] }).keys).toEqual({});
  });

  it('keeps the valid fields of a record and defaults the others', () => {
    expect(stored({ left: 'zoom', right: 'bogus' })).toMatchObject({ left: 'zoom', right: 'zoom', middle: 'wl' });
  });
});

describe('reading the PACS settings', () => {
  const pacs = (value: unknown) => stored({ pacs: value }).pacs;

  it.each([
    [{ source: 'dicom' }, 'source', 'dicom'],
    [{ source: 'DICOM' }, 'source', 'gateway'],
    [{ gateway: 'pacs.local' }, 'gateway', 'pacs.local'],
    [{ gateway: 'pacs local' }, 'gateway', ''],
    [{ gateway: 42 }, 'gateway', ''],
    [{ ownAet: '' }, 'ownAet', 'VELUMIX'],
    [{ ownAet: 'A\\B' }, 'ownAet', 'VELUMIX'],
    [{ ownAet: 'READER 1' }, 'ownAet', 'READER 1'],
    [{ ownPort: 0 }, 'ownPort', 11112],
    [{ ownPort: 4242 }, 'ownPort', 4242],
    [{ receive: 'true' }, 'receive', false],
    [{ receive: true }, 'receive', true],
  ])('%j reads %s as %j', (value, field, expected) => {
    expect(pacs(value)[field as keyof typeof defaultPacsPrefs]).toEqual(expected);
  });

  it.each([
    [{ aet: '' }, { aet: '' }],
    [{ aet: 'ORTHANC' }, { aet: 'ORTHANC' }],
    [{ aet: 'WAY-TOO-LONG-AE-TITLE' }, { aet: '' }],
    [{ host: '10.0.0.5' }, { host: '10.0.0.5' }],
    [{ host: 'a/b' }, { host: '' }],
    [{ port: '104' }, { port: 104 }],
    [{ port: 4242 }, { port: 4242 }],
    [{ port: 70000 }, { port: 104 }],
    [{ retrieve: 'move' }, { retrieve: 'move' }],
    [{ retrieve: 'MOVE' }, { retrieve: 'get' }],
  ])('node %j reads as %j', (node, expected) => {
    expect(pacs({ node }).node).toMatchObject(expected);
  });

  it('reads an absent or broken part as the defaults', () => {
    expect(pacs(undefined)).toEqual(defaultPacsPrefs);
    expect(pacs('nonsense')).toEqual(defaultPacsPrefs);
    expect(pacs({ node: 5 }).node).toEqual(defaultPacsPrefs.node);
  });
});

describe('validators', () => {
  it.each([
    ['A', true],
    ['VELUMIX', true],
    ['SIXTEEN_CHARS_OK', true],
    ['SEVENTEEN_CHARS_X', false],
    ['', false],
    ['   ', false],
    [' PADDED ', true],
    ['BACK\\SLASH', false],
    ['TAB\tAE', false],
    ['ไทย', false],
    [42, false],
  ])('isAeTitle(%j) is %s', (value, valid) => {
    expect(isAeTitle(value)).toBe(valid);
  });

  it.each([
    ['pacs.hospital.local', true],
    ['fe80::1', true],
    ['192.168.1.10', true],
    ['', false],
    ['a'.repeat(253), true],
    ['a'.repeat(254), false],
    ['host name', false],
    ['host_name', false],
  ])('isHostName(%j) is %s', (value, valid) => {
    expect(isHostName(value)).toBe(valid);
  });

  it.each([
    [1, true],
    [65535, true],
    [0, false],
    [65536, false],
    [104.5, false],
    ['104', false],
  ])('isPort(%j) is %s', (value, valid) => {
    expect(isPort(value)).toBe(valid);
  });
});

class MemoryStorage {
  items = new Map<string, string>();
  failWrites = false;
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    if (this.failWrites) throw new Error('QuotaExceededError');
    this.items.set(key, value);
  }
}

const storageEvent = (key: string) => Object.assign(new Event('storage'), { key });

describe('the preferences store', () => {
  it('reads once at creation, merges patches at the top level and tells subscribers', () => {
    const storage = new MemoryStorage();
    storage.items.set(prefsKey, JSON.stringify({ left: 'pan', keys: { length: 'k' } }));
    const store = createPrefsStore(() => storage);
    expect(store.getPrefs().left).toBe('pan');
    let calls = 0;
    const unsubscribe = store.subscribe(() => calls++);
    store.setPrefs({ keys: { angle: 'a' }, right: 'pan' });
    expect(store.getPrefs()).toMatchObject({ left: 'pan', right: 'pan', keys: { angle: 'a' } });
    expect(JSON.parse(storage.items.get(prefsKey)!)).toMatchObject({ left: 'pan', right: 'pan', keys: { angle: 'a' } });
    expect(calls).toBe(1);
    unsubscribe();
    store.setPrefs({ left: 'zoom' });
    expect(calls).toBe(1);
  });

  it('resets the buttons or the keys', () => {
    const store = createPrefsStore(() => new MemoryStorage());
    store.setPrefs({ left: 'zoom', right: 'wl', middle: 'pan', back: 'none', forward: 'none', keys: { length: 'k' }, autoUpdate: false });
    store.resetPrefs('keys');
    expect(store.getPrefs()).toMatchObject({ left: 'zoom', keys: {} });
    store.resetPrefs('buttons');
    expect(store.getPrefs()).toMatchObject({ ...defaultPrefs, keys: {}, autoUpdate: false });
  });

  it('keeps a change for this window when the write fails', () => {
    const storage = new MemoryStorage();
    storage.failWrites = true;
    const store = createPrefsStore(() => storage);
    store.setPrefs({ right: 'pan' });
    expect(store.getPrefs().right).toBe('pan');
    expect(storage.items.size).toBe(0);
  });

  it('gives the defaults when the storage cannot be read', () => {
    const store = createPrefsStore(() => {
      throw new Error('SecurityError');
    });
    expect(store.getPrefs()).toEqual(defaultPrefs);
  });

  it('follows a change made in another window, re-validated', () => {
    const storage = new MemoryStorage();
    const here = new EventTarget();
    const there = new EventTarget();
    const mine = createPrefsStore(() => storage, here);
    const other = createPrefsStore(() => storage, there);
    let told = 0;
    other.subscribe(() => told++);
    mine.setPrefs({ right: 'pan' });
    there.dispatchEvent(storageEvent(prefsKey));
    expect(other.getPrefs().right).toBe('pan');
    storage.items.set(prefsKey, JSON.stringify({ right: 'length' }));
    there.dispatchEvent(storageEvent('qmx.presets'));
    expect(told).toBe(1);
    there.dispatchEvent(storageEvent(prefsKey));
    expect(other.getPrefs().right).toBe('zoom');
    expect(told).toBe(2);
  });
});
