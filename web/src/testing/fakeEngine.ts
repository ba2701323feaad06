// A stand-in for the imaging engine in the jsdom tests of the grid and the
// cell: viewports that keep their stack, zoom and camera in plain fields and
// announce new images like the real ones.

import { Enums } from '@cornerstonejs/core';

export class FakeViewport {
  imageIds: string[] = [];
  index = 0;
  /** The image the viewport is moving to (it becomes `index` once shown). */
  target = 0;
  zoom = 1;
  focal = [0, 0, 0];
  voiRange: { lower: number; upper: number } | undefined = { lower: -160, upper: 239 };
  renders = 0;
  readonly canvas: HTMLDivElement;

  constructor(
    readonly id: string,
    readonly element: HTMLDivElement,
  ) {
    this.canvas = document.createElement('div');
    element.appendChild(this.canvas);
  }

  getImageIds = () => this.imageIds;
  getCurrentImageIdIndex = () => this.index;
  getTargetImageIdIndex = () => this.target;
  getCurrentImageId = () => this.imageIds[this.index];
  getProperties = () => ({ voiRange: this.voiRange });
  getZoom = () => this.zoom;
  setZoom = (zoom: number) => {
    this.zoom = zoom;
  };
  render = () => {
    this.renders++;
  };
  canvasToWorld = ([x, y]: number[]) => [this.focal[0] + x / this.zoom, this.focal[1] + y / this.zoom, 0];
  getCamera = () => ({ focalPoint: [...this.focal], position: [this.focal[0], this.focal[1], 10] });
  setCamera = ({ focalPoint }: { focalPoint: number[] }) => {
    this.focal = focalPoint;
  };

  showImage(index: number): void {
    this.index = index;
    this.target = index;
    this.element.dispatchEvent(new CustomEvent(Enums.Events.STACK_NEW_IMAGE, { detail: { imageId: this.imageIds[index] } }));
  }
}

export const engine = {
  viewports: new Map<string, FakeViewport>(),
  enabled: [] as string[],
  disabled: [] as string[],
  displayed: [] as Array<{ id: string; imageIds: string[]; start: number }>,
  updated: [] as Array<{ id: string; imageIds: string[] }>,
  resizes: 0,
  /** Whether the engine was set up, and its tool group. */
  started: false,
  tools: false,
  reset() {
    this.started = false;
    this.tools = false;
    this.viewports.clear();
    this.enabled = [];
    this.disabled = [];
    this.displayed = [];
    this.updated = [];
    this.resizes = 0;
  },
};

/** The parts of the imaging module the grid and the cell use. */
export const fakeImaging = {
  whenEngineMayStart(make: () => void) {
    make();
    return () => {};
  },
  getEngine() {
    engine.started = true;
  },
  getStackToolGroup() {
    engine.tools = true;
  },
  enableStackViewport(element: HTMLDivElement, id: string) {
    engine.started = true;
    engine.tools = true;
    const viewport = new FakeViewport(id, element);
    engine.viewports.set(id, viewport);
    engine.enabled.push(id);
    return viewport;
  },
  disableStackViewport(id: string) {
    engine.viewports.delete(id);
    engine.disabled.push(id);
  },
  async displayStack(viewport: FakeViewport, imageIds: string[], start = 0) {
    engine.displayed.push({ id: viewport.id, imageIds, start });
    if (imageIds.some((id) => id.startsWith('bad'))) throw { error: new Error('decode failed') };
    viewport.imageIds = imageIds;
    viewport.showImage(start);
  },
  /** The same series with a new list: stays on the image it shows. */
  async updateStack(viewport: FakeViewport, imageIds: string[]) {
    engine.updated.push({ id: viewport.id, imageIds });
    const shown = viewport.getCurrentImageId();
    viewport.imageIds = imageIds;
    viewport.showImage(Math.max(0, imageIds.indexOf(shown)));
  },
  resizeViewports() {
    engine.resizes++;
  },
  stopFollowingStart() {},
};
