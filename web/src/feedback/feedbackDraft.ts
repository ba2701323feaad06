// The feedback being written, kept while the dialog is closed and reopened.
export type FeedbackKind = 'problem' | 'idea' | 'other';

export const feedbackKinds: { kind: FeedbackKind; label: string }[] = [
  { kind: 'problem', label: 'พบปัญหา' },
  { kind: 'idea', label: 'อยากให้มี' },
  { kind: 'other', label: 'อื่น ๆ' },
];

export interface FeedbackDraft {
  kind: FeedbackKind;
  text: string;
  contact: string;
}

const emptyDraft = (): FeedbackDraft => ({ kind: 'problem', text: '', contact: '' });

let draft: FeedbackDraft = emptyDraft();

export const feedbackDraft = () => draft;
export const keepDraft = (next: FeedbackDraft) => void (draft = next);
export const resetDraft = () => void (draft = emptyDraft());
