// Giving back what an MPR volume took. The image cache only forgets a
// volume; two things outlive that unless they are undone here:
// - its texture (the whole volume, in the graphics memory that software
//   rendering keeps in the page's process), deleted only through the WebGL
//   window it was made in;
// - the texture's storage itself: software OpenGL keeps the textures of the
//   last draw in its pipeline until the next draw validates new state, and
//   with stacks drawn on the 2D canvas nothing draws in that window again,
//   so the deleted volume stayed in memory (100 MB for a 200-slice CT);
// - the listener that the volume's load leaves on the library's event target
//   for every image that was already in the cache (it waits for that image to
//   be added, which never happens), each reaching the whole volume.

import { cache, Enums, eventTarget } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';

type Listener = (event: unknown) => void;
const imageAdded = Enums.Events.IMAGE_CACHE_IMAGE_ADDED;

/** The listeners each volume's image loads put on the event target, by volume id. */
const loadListeners = new Map<string, Listener[]>();

const imageAddedListeners = (): Listener[] => (eventTarget as unknown as { listeners?: Record<string, Listener[]> }).listeners?.[imageAdded] ?? [];

/** Notes the listeners that the volume's image loads add, so that `dropVolume` can take them off again. */
export function trackLoadListeners(volume: Types.IImageVolume): void {
  const loads = volume as unknown as { callLoadImage?: (...args: unknown[]) => unknown };
  const callLoadImage = loads.callLoadImage;
  if (!callLoadImage) return;
  const added: Listener[] = [];
  loadListeners.set(volume.volumeId, added);
  loads.callLoadImage = function (this: unknown, ...args: unknown[]) {
    const before = new Set(imageAddedListeners());
    try {
      return callLoadImage.apply(this, args);
    } finally {
      for (const listener of imageAddedListeners()) if (!before.has(listener)) added.push(listener);
    }
  };
}

/** The WebGL window a viewport draws in (the engine's one context). */
export function glWindowOf(viewport: { getRenderer(): unknown } | undefined): unknown {
  const renderer = viewport?.getRenderer() as { getRenderWindow?(): { getViews?(): unknown[] } } | undefined;
  return renderer?.getRenderWindow?.()?.getViews?.()[0];
}

/**
 * Drops a volume from the cache, deletes its texture from the WebGL window
 * (none when nothing has drawn the volume yet) and takes its load listeners off.
 */
export function dropVolume(volumeId: string, glWindow: unknown): void {
  const texture = (cache.getVolume(volumeId) as unknown as { vtkOpenGLTexture?: { releaseGraphicsResources(w: unknown): void } } | undefined)?.vtkOpenGLTexture;
  if (glWindow && texture) {
    texture.releaseGraphicsResources(glWindow);
    drawNothing((glWindow as { getContext?(): WebGL2RenderingContext | null }).getContext?.());
  }
  try {
    cache.removeVolumeLoadObject(volumeId);
  } catch {
    // already gone
  }
  for (const listener of loadListeners.get(volumeId) ?? []) eventTarget.removeEventListener(imageAdded, listener as EventListener);
  loadListeners.delete(volumeId);
}

/**
 * One draw that touches no pixel and samples no texture, so that the pipeline
 * lets go of what the previous draw used. Every piece of state it changes is
 * put back: the rendering library remembers what it bound.
 */
function drawNothing(gl: WebGL2RenderingContext | null | undefined): void {
  if (!gl || gl.isContextLost()) return;
  const vertex = gl.createShader(gl.VERTEX_SHADER);
  const fragment = gl.createShader(gl.FRAGMENT_SHADER);
  const program = gl.createProgram();
  if (!vertex || !fragment || !program) return;
  const previousProgram = gl.getParameter(gl.CURRENT_PROGRAM) as WebGLProgram | null;
  const previousArray = gl.getParameter(gl.VERTEX_ARRAY_BINDING) as WebGLVertexArrayObject | null;
  const previousMask = gl.getParameter(gl.COLOR_WRITEMASK) as [boolean, boolean, boolean, boolean];
  const previousDepthMask = gl.getParameter(gl.DEPTH_WRITEMASK) as boolean;
  gl.shaderSource(vertex, 'void main() { gl_Position = vec4(2.0, 2.0, 2.0, 1.0); gl_PointSize = 1.0; }');
  gl.shaderSource(fragment, 'precision mediump float; void main() { gl_FragColor = vec4(0.0); }');
  gl.compileShader(vertex);
  gl.compileShader(fragment);
  gl.attachShader(program, vertex);
  gl.attachShader(program, fragment);
  gl.linkProgram(program);
  if (gl.getProgramParameter(program, gl.LINK_STATUS)) {
    gl.useProgram(program);
    gl.bindVertexArray(null);
    gl.colorMask(false, false, false, false);
    gl.depthMask(false);
    gl.drawArrays(gl.POINTS, 0, 1);
    gl.flush();
    gl.colorMask(...previousMask);
    gl.depthMask(previousDepthMask);
    gl.bindVertexArray(previousArray);
    gl.useProgram(previousProgram);
  }
  gl.deleteProgram(program);
  gl.deleteShader(vertex);
  gl.deleteShader(fragment);
}
