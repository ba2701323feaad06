import { describe, expect, it } from 'vitest';
import { fixture } from '../testing/fixtures';
import { registerDicom } from '../registry/admit';
import { nextLocalId } from '../registry/imageIds';
import { imaging } from '../registry/imaging';
import { dicomStringReader } from './dicomText';

describe('registering files written with code extensions', () => {
  it.each([
    ['charsets/ja-ir87.dcm', 'やまだ そうた', '頭部 CT', 'ぼく'],
    ['charsets/ja-ir13-ir87.dcm', 'ﾔﾏﾀﾞ ﾀﾛｳ', 'CT', 'CT'],
    ['charsets/ko-ir149.dcm', '김희중', '흉부 CT', '홍'],
    ['charsets/zh-ir58.dcm', 'Zhang XiaoDong', '胸部 CT', '张'],
    ['charsets/th-ir166-bare.dcm', 'สมชาย ใจดี', 'ตรวจ', 'ตรวจ'],
  ])('%s: name, description and a text inside a one-item sequence', async (path, name, description, meaning) => {
    const id = nextLocalId();
    const record = await registerDicom(id, fixture(path));
    expect(record).toMatchObject({ patientName: name, studyDescription: description });
    const natural = imaging().naturalized(id)!;
    const item = natural.ProcedureCodeSequence as Record<string, unknown>;
    expect(dicomStringReader(id)(item.CodeMeaning)).toBe(meaning);
  });

  it('keeps every name group, decoded, for the writers of names', async () => {
    const id = nextLocalId();
    await registerDicom(id, fixture('charsets/ja-ir87.dcm'));
    expect({ ...(imaging().naturalized(id)!.PatientName as object) }).toEqual({ Alphabetic: 'やまだ^そうた', Ideographic: '山田^草太' });
  });
});
