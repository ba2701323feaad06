// The status message function the tools report through (click tools, the
// linked cursor); the application installs its `showStatus`.

let notice: (text: string) => void = () => {};

export function setToolNotice(next: (text: string) => void): () => void {
  notice = next;
  return () => {
    if (notice === next) notice = () => {};
  };
}

export function toolNotice(text: string): void {
  notice(text);
}
