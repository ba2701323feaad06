// The question that the arrow tool asks for its text. The application
// installs its text question; until then the question answers nothing.

export type TextPrompt = (label: string, initial: string) => Promise<string | null>;

let prompt: TextPrompt = async () => null;

/** Installs the question; gives the function that puts the silent one back. */
export function setArrowTextPrompt(next: TextPrompt): () => void {
  prompt = next;
  return () => {
    if (prompt === next) prompt = async () => null;
  };
}

/** The arrow tool's text callbacks: a new arrow starts empty, a change starts from its label. */
export const arrowTextConfiguration = {
  getTextCallback(done: (text: string) => void) {
    void prompt('ข้อความที่ลูกศร', '').then((text) => done(text ?? ''));
  },
  changeTextCallback(annotation: { data?: { text?: string } }, _eventData: unknown, done: (text: string) => void) {
    const old = annotation?.data?.text ?? '';
    void prompt('ข้อความที่ลูกศร', old).then((text) => done(text ?? old));
  },
};
