// Encodes one picture with the browser's own encoder on an offscreen canvas,
// away from the page's main thread.

export interface EncodeRequest {
  picture: ImageBitmap;
  type: string;
  quality?: number;
}

export type EncodeAnswer = { blob: Blob } | { error: string };

self.onmessage = async (event: MessageEvent<EncodeRequest>) => {
  const { picture, type, quality } = event.data;
  let answer: EncodeAnswer;
  try {
    const canvas = new OffscreenCanvas(picture.width, picture.height);
    const context = canvas.getContext('2d');
    if (!context) throw new Error('no 2D context in the worker');
    context.drawImage(picture, 0, 0);
    picture.close();
    answer = { blob: await canvas.convertToBlob({ type, quality }) };
  } catch (error) {
    answer = { error: error instanceof Error ? error.message : String(error) };
  }
  self.postMessage(answer);
};
