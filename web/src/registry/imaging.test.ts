import { utilities as metadataUtilities } from '@cornerstonejs/metadata';
import { afterEach, describe, expect, it } from 'vitest';
import { ensureMetadataProviders, keepingMetadata } from './imaging';

const { setCacheData, getCacheData, clearCacheData, clearTypedCacheData } = metadataUtilities;

afterEach(() => clearCacheData());

describe('keepingMetadata', () => {
  it.each([
    ['empties the whole store', () => clearCacheData()],
    ['empties one kind', () => clearTypedCacheData('naturalized')],
    ['leaves the store alone', () => {}],
  ])('keeps what the store held across a set-up that %s', (_name, setUp) => {
    ensureMetadataProviders();
    setCacheData('naturalized', 'qmx:1', { Rows: 4 });
    setCacheData('imagePlaneModule', 'qmx:1', { rows: 4 });
    keepingMetadata(setUp);
    expect(getCacheData('naturalized', 'qmx:1')).toEqual({ Rows: 4 });
    expect(getCacheData('imagePlaneModule', 'qmx:1')).toEqual({ rows: 4 });
  });

  it('keeps what the set-up itself put in the store over what was there before', () => {
    ensureMetadataProviders();
    setCacheData('naturalized', 'qmx:1', { Rows: 4 });
    keepingMetadata(() => {
      clearCacheData();
      setCacheData('naturalized', 'qmx:1', { Rows: 8 });
      setCacheData('naturalized', 'qmx:2', { Rows: 2 });
    });
    expect(getCacheData('naturalized', 'qmx:1')).toEqual({ Rows: 8 });
    expect(getCacheData('naturalized', 'qmx:2')).toEqual({ Rows: 2 });
  });
});
