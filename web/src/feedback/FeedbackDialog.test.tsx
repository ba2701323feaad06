// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { click, fire, mount, type Mounted } from '../testing/mount';
import type { ElsewhereAnswer } from './elsewhere';
import type { PatientRecord } from './patientCheck';

const sent: unknown[] = [];
vi.mock('../shell/bridge', () => ({
  inShell: true,
  windowLabel: 'main',
  invoke: async (command: string, args: unknown) => {
    if (command !== 'feedback_send') return null;
    sent.push(args);
    return 'K7M2QX';
  },
  listen: async () => () => {},
  Channel: class {},
}));
const { FeedbackDialog } = await import('./FeedbackDialog');
const { feedbackDraft, resetDraft } = await import('./feedbackDraft');

let view: Mounted | undefined;
afterEach(() => {
  view?.unmount();
  view = undefined;
  sent.length = 0;
  resetDraft();
});

const somchai: PatientRecord = { patientName: 'SOMCHAI^JAIDEE', patientId: '998877', patientBirthDate: '19800101' };

function open(elsewhere: (text: string) => Promise<ElsewhereAnswer>, patients: PatientRecord[] = []) {
  view = mount(<FeedbackDialog patients={() => patients} elsewhere={elsewhere} onPrivacy={() => {}} onClose={() => {}} />);
}
function type(text: string) {
  const area = view!.host.querySelector('textarea')!;
  const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(area, text);
    area.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const sendButton = () => view!.host.querySelector<HTMLButtonElement>('button[type=submit]')!;
const warning = () => view!.host.querySelector('[role=alert]')?.textContent;
const submit = async () => {
  fire(view!.host.querySelector('form')!, new Event('submit', { bubbles: true, cancelable: true }));
  await act(async () => {});
};

describe('feedback dialog', () => {
  it('refuses a text naming a patient open in this window', () => {
    open(async () => null, [somchai]);
    type('คนไข้ somchai ภาพไม่ขึ้น');
    expect(sendButton().disabled).toBe(true);
    expect(warning()).toBe('ข้อความนี้มีชื่อของคนไข้ที่เปิดอยู่ (คำว่า “somchai”) ลบออกก่อนจึงจะส่งได้');
  });

  it('refuses a text naming a patient open only in another window, and sends nothing', async () => {
    open(async () => ({ hit: { what: 'HN' } }));
    type('คนไข้ในอีกหน้าต่าง ภาพไม่ขึ้น');
    await submit();
    expect(warning()).toBe('ข้อความนี้มีHNของคนไข้ที่เปิดอยู่ในหน้าต่างอื่น ลบออกก่อนจึงจะส่งได้');
    expect(sent).toEqual([]);
  });

  it('does not send while another window has not answered', async () => {
    open(async () => ({ silent: ['p1'] }));
    type('ภาพไม่ขึ้น');
    await submit();
    expect(warning()).toContain('หน้าต่างอื่นของโปรแกรมไม่ตอบ');
    expect(sent).toEqual([]);
  });

  it('asks for the digit runs to be confirmed, then sends and resets the draft', async () => {
    open(async () => null);
    type('เปิดไฟล์ 0812345678 ไม่ได้');
    expect(sendButton().disabled).toBe(true);
    click(view!.host.querySelector<HTMLInputElement>('.feedback-runs input')!);
    expect(sendButton().disabled).toBe(false);
    await submit();
    expect(sent).toEqual([{ kind: 'problem', text: 'เปิดไฟล์ 0812345678 ไม่ได้', contact: '' }]);
    expect(view!.host.querySelector('.feedback-sent')?.textContent).toBe('ส่งแล้ว ขอบคุณครับ · เลขอ้างอิง K7M2QX');
    expect(feedbackDraft()).toEqual({ kind: 'problem', text: '', contact: '' });
  });
});
