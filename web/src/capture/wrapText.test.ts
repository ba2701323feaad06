import { describe, expect, it } from 'vitest';
import { platformBreaks, plainBreaks, wrapText } from './wrapText';

// 10 units per character; Thai vowel signs and tone marks take no width, as in a font.
const ctx = { measureText: (t: string) => ({ width: t.replace(/\p{M}/gu, '').length * 10 }) as TextMetrics };

/** A character that may not begin a line: a mark, or SARA AM, which belongs to the cluster before it. */
const beginsInsideCluster = (line: string) => /^[\p{M}\u0E33]/u.test(line);

describe('wrapping panel text', () => {
  describe.each([
    ['the platform segmenter', platformBreaks()],
    ['clusters without a segmenter', plainBreaks],
  ])('Latin text with %s', (_, breaks) => {
    it.each([
      ['short', 100, ['short']],
      ['aaaaaa bbbbbbb', 100, ['aaaaaa', 'bbbbbbb']],
      ['aaaa bbbbbbb', 100, ['aaaa bbbbb', 'bb']],
      ['aaaaaaa bb cc', 100, ['aaaaaaa', 'bb cc']],
      ['a bbbbbbbbbbbb', 100, ['a bbbbbbbb', 'bbbb']],
      ['aaaaaaaaaa bb', 100, ['aaaaaaaaaa', 'bb']],
    ])('%j within %i', (text, width, lines) => expect(wrapText(ctx, text, width, breaks)).toEqual(lines));
  });

  it.each([
    ['ภาพนี้สร้างโดยโปรแกรม Velumix ไม่ใช่ภาพต้นฉบับจากเครื่องตรวจ', 100, ['ภาพนี้สร้าง', 'โดยโปรแกรม', 'Velumix', 'ไม่ใช่ภาพ', 'ต้นฉบับจาก', 'เครื่องตรวจ']],
    ['ปริมาตรเลือดออกที่คำนวณได้ไม่รวมน้ำในโพรงสมอง', 80, ['ปริมาตร', 'เลือดออกที่', 'คำนวณได้', 'ไม่รวมน้ำ', 'ในโพรง', 'สมอง']],
    // a word longer than the line breaks between clusters
    ['ผู้ป่วยที่มีความเสี่ยงสูง', 60, ['ผู้ป่วยที่มี', 'ความเสี่', 'ยงสูง']],
  ])('Thai %j within %i breaks between words', (text, width, lines) => expect(wrapText(ctx, text, width, platformBreaks())).toEqual(lines));

  it.each([
    ['ปริมาตรเลือดออกที่คำนวณได้', 100, ['ปริมาตรเลือด', 'ออกที่คำนวณไ', 'ด้']],
    // SARA AM and the tone mark before it stay with their consonant
    ['น้ำใจ', 10, ['น้ำ', 'ใ', 'จ']],
    ['ที่นี่', 10, ['ที่', 'นี่']],
  ])('Thai %j within %i without a segmenter breaks between clusters', (text, width, lines) =>
    expect(wrapText(ctx, text, width, plainBreaks)).toEqual(lines),
  );

  it.each([
    ['เส้นเลือดที่มีสารทึบแสงชัดเจนขึ้นหลังลบภาพ mask แล้ว', 40],
    ['ค่าเฉลี่ย 55 HU ใน 12 slice ที่ก้อนใหญ่ที่สุด', 30],
    ['ผู้ป่วยสูงอายุน้ำหนักตัวลดลงอย่างต่อเนื่อง', 20],
  ])('no line of %j within %i begins inside a cluster, and nothing is lost', (text, width) => {
    for (const breaks of [platformBreaks(), plainBreaks]) {
      const lines = wrapText(ctx, text, width, breaks);
      expect(lines.filter(beginsInsideCluster)).toEqual([]);
      expect(lines.join('').replace(/\s/g, '')).toBe(text.replace(/\s/g, ''));
    }
  });
});
