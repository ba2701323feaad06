/** Resolves in a task of its own, after what the page has queued meanwhile (a paint, input). */
export const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
