// Keeping the paired window's viewports in step with this window's: stack
// scrolling, zoom and pan, the window (VOI) and the linked cursor travel as
// link messages, and the partner's messages move this window's viewports.
// Only the viewport the user last touched sends its scrolling and camera.
// Echo guard: within 250 ms of applying a remote scroll, camera or window
// change, this window sends none of them, so a change never bounces back.

import type { Types } from '@cornerstonejs/core';
import type { LinkMessage } from '../shell/windowLink';
import type { SlicePlane } from '../tools/click/planes';

type Viewport = Types.IStackViewport;
type Point2 = Types.Point2;
type Point3 = Types.Point3;

export const echoGuardMs = 250;
/** Viewports whose planes are less parallel than this (|dot of normals|) do not follow a scroll. */
export const parallelLimit = 0.9;

export interface SyncFlags {
  slice: boolean;
  voi: boolean;
}

/** The linked cursor tool's two operations. */
export interface CursorTool {
  place(viewport: Viewport, canvasPoint: Point2, others: Viewport[], fresh: boolean): void;
  showFromOtherWindow(world: Point3, viewports: Viewport[]): void;
}

export interface LinkSyncDeps {
  now(): number;
  send(message: LinkMessage): void;
  /** The stack viewports of this window that hold at least one image. */
  viewportsWithImages(): Viewport[];
  slicePlanes(imageIds: string[]): readonly SlicePlane[];
  /** Study Instance UID, frame of reference and modality of the viewport's current image ("" when none). */
  studyOf(viewport: Viewport): string;
  frameOf(viewport: Viewport): string;
  modalityOf(viewport: Viewport): string;
  /** The linked cursor tool when it is the left button's tool, else undefined. */
  cursorTool(): CursorTool | undefined;
  /** The linked cursor tool, whatever tool is selected. */
  anyCursorTool(): CursorTool | undefined;
  render(): void;
  requestFrame(run: () => void): void;
}

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isVector = (v: unknown): v is number[] => Array.isArray(v) && v.length === 3 && v.every(isNumber);
const dot = (a: readonly number[], b: readonly number[]) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const round4 = (x: number) => Math.round(x * 10000) / 10000;

export function createLinkSync(deps: LinkSyncDeps) {
  let flags: SyncFlags = { slice: false, voi: false };
  let appliedAt = -Infinity;
  let active: Viewport | undefined;
  const noted = new Map<string, number>();
  const crossStudy = new Map<string, { imageIds: string[]; position: number }>();
  let lastCamera = '';
  let lastVoi = '';
  let cameraPending = false;

  const guarded = () => deps.now() - appliedAt < echoGuardMs;
  const noteApplied = () => {
    appliedAt = deps.now();
  };

  const setSyncFlags = (next: SyncFlags) => {
    flags = { slice: next.slice === true, voi: next.voi === true };
  };

  const rememberIndex = (viewport: Viewport) => {
    noted.set(viewport.id, viewport.getTargetImageIdIndex());
  };

  const sendScroll = (viewport: Viewport, newIndex: number) => {
    const previous = noted.get(viewport.id) ?? newIndex;
    noted.set(viewport.id, newIndex);
    crossStudy.delete(viewport.id);
    if (!flags.slice || guarded() || newIndex === previous) return;
    // A viewport moved by this window's own slice synchroniser does not send
    // too: the partner would move twice for one scroll.
    if (active && viewport !== active) return;
    const planes = deps.slicePlanes(viewport.getImageIds());
    const a = planes.find((p) => p.index === previous);
    const b = planes.find((p) => p.index === newIndex);
    deps.send({
      type: 'scroll',
      normal: a && b ? [...b.normal] : null,
      from: a?.offset ?? 0,
      to: b?.offset ?? 0,
      steps: newIndex - previous,
      study: deps.studyOf(viewport),
    });
  };

  const applyScroll = (message: LinkMessage) => {
    const { from, to, steps } = message;
    if (!isNumber(from) || !isNumber(to) || !isNumber(steps) || !Number.isInteger(steps)) return;
    const normal = isVector(message.normal) ? message.normal : null;
    const study = typeof message.study === 'string' ? message.study : '';
    noteApplied();
    for (const viewport of deps.viewportsWithImages()) {
      const imageIds = viewport.getImageIds();
      const r = viewport.getTargetImageIdIndex();
      let i = r + steps;
      const planes = normal ? deps.slicePlanes(imageIds) : [];
      if (normal && planes.length > 0) {
        const o = dot(planes[0].normal, normal);
        if (Math.abs(o) < parallelLimit) continue;
        const s = o < 0 ? -1 : 1;
        let c = to;
        if (study === '' || deps.studyOf(viewport) !== study) {
          const kept = crossStudy.get(viewport.id);
          const start = kept && kept.imageIds === imageIds ? kept.position : s * (planes.find((p) => p.index === r) ?? planes[0]).offset;
          c = start + (to - from);
          crossStudy.set(viewport.id, { imageIds, position: c });
        }
        let best = planes[0];
        for (const plane of planes) if (Math.abs(s * plane.offset - c) < Math.abs(s * best.offset - c)) best = plane;
        i = best.index;
      }
      i = Math.max(0, Math.min(imageIds.length - 1, i));
      if (i !== r) void viewport.setImageIdIndex(i);
    }
  };

  const sendCamera = (viewport: Viewport) => {
    if (!flags.slice || viewport !== active || guarded() || cameraPending) return;
    cameraPending = true;
    deps.requestFrame(() => {
      cameraPending = false;
      if (viewport.getImageIds().length === 0) return;
      const [px, py] = viewport.getPan();
      const width = viewport.canvas.clientWidth || 1;
      const height = viewport.canvas.clientHeight || 1;
      const message = { type: 'camera', zoom: round4(viewport.getZoom()), pan: [round4(px / width), round4(py / height)] };
      const text = JSON.stringify(message);
      if (text === lastCamera) return;
      lastCamera = text;
      deps.send(message);
    });
  };

  const applyCamera = (message: LinkMessage) => {
    const { zoom, pan } = message;
    if (!isNumber(zoom) || zoom <= 0 || !Array.isArray(pan) || pan.length !== 2 || !pan.every(isNumber)) return;
    noteApplied();
    lastCamera = JSON.stringify({ type: 'camera', zoom, pan });
    for (const viewport of deps.viewportsWithImages()) {
      viewport.setZoom(zoom);
      viewport.setPan([pan[0] * (viewport.canvas.clientWidth || 1), pan[1] * (viewport.canvas.clientHeight || 1)]);
    }
    deps.render();
  };

  /** The window goes at full precision: a PET window of 0.2–0.45 must not arrive as 0–0. */
  const sendVoi = (viewport: Viewport) => {
    if (!flags.voi || guarded()) return;
    const range = viewport.getProperties().voiRange;
    if (!range || !isNumber(range.lower) || !isNumber(range.upper)) return;
    const message = { type: 'voi', lower: range.lower, upper: range.upper, modality: deps.modalityOf(viewport) };
    const text = JSON.stringify(message);
    if (text === lastVoi) return;
    lastVoi = text;
    deps.send(message);
  };

  const applyVoi = (message: LinkMessage) => {
    const { lower, upper } = message;
    if (!isNumber(lower) || !isNumber(upper)) return;
    const modality = typeof message.modality === 'string' ? message.modality : '';
    noteApplied();
    lastVoi = JSON.stringify({ type: 'voi', lower, upper, modality });
    for (const viewport of deps.viewportsWithImages()) {
      if (deps.modalityOf(viewport) !== modality) continue;
      viewport.setProperties({ voiRange: { lower, upper } });
      viewport.render();
    }
  };

  /** The viewports with images that show this study, or with no study this frame of reference. */
  const matching = (study: string, frame: string, except?: Viewport) =>
    deps
      .viewportsWithImages()
      .filter((v) => v !== except && (study !== '' ? deps.studyOf(v) === study : deps.frameOf(v) === frame));

  const isCursorTool = () => deps.cursorTool() !== undefined;

  const placeCursor = (viewport: Viewport, canvasPoint: Point2, fresh: boolean) => {
    const tool = deps.cursorTool();
    if (!tool) return;
    const study = deps.studyOf(viewport);
    const frame = deps.frameOf(viewport);
    tool.place(viewport, canvasPoint, matching(study, frame, viewport), fresh);
    const world = viewport.canvasToWorld(canvasPoint);
    if (!world.every(isNumber)) return;
    deps.send({ type: 'cursor', world: [...world], study, frame });
  };

  const applyCursor = (message: LinkMessage) => {
    const tool = deps.anyCursorTool();
    if (!tool || !isVector(message.world)) return;
    const study = typeof message.study === 'string' ? message.study : '';
    const frame = typeof message.frame === 'string' ? message.frame : '';
    tool.showFromOtherWindow(message.world as unknown as Point3, matching(study, frame));
    deps.render();
  };

  /** A `scroll`, `camera`, `voi` or `cursor` message of the paired window. */
  const applyRemoteSync = (message: LinkMessage) => {
    switch (message.type) {
      case 'scroll':
        if (flags.slice) applyScroll(message);
        break;
      case 'camera':
        if (flags.slice) applyCamera(message);
        break;
      case 'voi':
        if (flags.voi) applyVoi(message);
        break;
      case 'cursor':
        applyCursor(message);
        break;
      default:
        break;
    }
  };

  return {
    setSyncFlags,
    getSyncFlags: () => flags,
    setActiveSyncViewport: (viewport: Viewport) => {
      active = viewport;
    },
    rememberIndex,
    sendScroll,
    sendCamera,
    sendVoi,
    isCursorTool,
    placeCursor,
    applyRemoteSync,
  };
}

export type LinkSync = ReturnType<typeof createLinkSync>;
