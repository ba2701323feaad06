// The status-line hook of the click tools: a no-op until the application installs it.

let notice: (text: string) => void = () => {};

export function toolNotice(text: string): void {
  notice(text);
}

export function setToolNotice(fn: ((text: string) => void) | null): void {
  notice = fn ?? (() => {});
}
