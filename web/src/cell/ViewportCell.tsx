// One cell of the viewport grid: a stack viewport of the rendering engine
// showing one series from a given start image, its corner text, slice bar,
// cine and subtraction bars, and the mouse input the tools leave alone. The
// cell lives as long as its viewport identifier: a new identifier is a new
// cell with a new viewport; a new series loads into the same viewport.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { Enums, utilities as coreUtilities } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import {
  disableStackViewport,
  displayStack,
  enableStackViewport,
  getEngine,
  getStackToolGroup,
  resizeViewports,
  stopFollowingStart,
  updateStack,
  whenEngineMayStart,
} from '../imaging';
import { useHideNames, useViewFlags } from '../display';
import { currentWindow } from '../viewport/windowing';
import { viewerServices } from '../viewport/viewerServices';
import { CineBar } from './CineBar';
import { CornerText } from './CornerText';
import type { CornerData } from './cornerData';
import { DsaBar } from './DsaBar';
import { atMostEvery, perFrame } from './frames';
import { SliceBar } from './SliceBar';
import { hasImages, installCellInput } from './cellInput';
import { failureText, isCancelled, watchLoadFailures } from './loadFailure';
import type { CellCallbacks, CellSeries, DsaState } from './cellTypes';
import '../styles/viewer.css';

type Viewport = Types.IStackViewport;

export interface ViewportCellProps extends CellCallbacks {
  index: number;
  /** "cell-{generation}-{index}", with "-empty" for an empty cell. */
  viewportId: string;
  series?: CellSeries | null;
  /** The window shows the start screen: nothing is loaded and the cell takes no input. */
  startScreen?: boolean;
  active: boolean;
  multi: boolean;
  cineFps?: number | null;
  prior?: string | null;
  otherPatient: boolean;
  /** CSS grid area "{row} / {column}". */
  place: string;
  /** The layout's label while this cell is maximized. */
  maximizedFrom?: string | null;
  dsa?: DsaState | null;
}

export const emptyCellHint = 'ลาก series จากแถบบนมาวางที่ช่องนี้';

/** While the images of a cell keep changing, the window hears of them at most this often. */
const imageReportMs = 100;


/**
 * Whether a new cell entry is the shown series itself, grown or sorted anew:
 * the same series key and the same start image asked for. A different
 * series, or the same one asked to open at another image, starts afresh.
 */
export function sameSeriesGrown(before: CellSeries, next: CellSeries): boolean {
  return before.key === next.key && (before.start ?? 0) === (next.start ?? 0);
}

export function ViewportCell(props: ViewportCellProps) {
  const { index, series, startScreen = false, active, multi, cineFps, prior, otherPatient, place, maximizedFrom, dsa } = props;
  const latest = useRef(props);
  latest.current = props;
  const cellRef = useRef<HTMLDivElement>(null);
  const viewportRef = useRef<HTMLDivElement>(null);
  const [viewport, setViewport] = useState<Viewport>();
  const [corner, setCorner] = useState<CornerData>();
  const [slice, setSlice] = useState({ index: 0, count: 0 });
  // Why the image the cell should show is not there ("เปิดภาพไม่ได้: …").
  const [failure, setFailure] = useState<string>();
  const textShown = useViewFlags().text;
  const namesHidden = useHideNames();

  // Making the viewport, once per identifier (the page's first waits for the
  // window's first picture); taking everything down with the cell. A cell of
  // the start screen only gets the engine and its tools ready: a viewport
  // there would be thrown away unused, as the first series comes in a cell
  // of its own.
  const viewportWanted = !(startScreen && !series);
  useLayoutEffect(() => {
    let takeDown: (() => void) | undefined;
    const cancel = whenEngineMayStart(() => {
      if (viewportWanted) {
        takeDown = makeViewport();
      } else {
        getEngine();
        getStackToolGroup();
      }
    });
    return () => {
      cancel();
      takeDown?.();
    };
  }, [viewportWanted]);

  function makeViewport(): () => void {
    const element = viewportRef.current!;
    const cell = cellRef.current!;
    const id = latest.current.viewportId;
    const vp = enableStackViewport(element, id);
    setViewport(vp);
    latest.current.onViewport(latest.current.index, vp);

    // The same text again (every render asks) changes nothing on screen.
    let cornerText = '';
    const refreshCorner = () => {
      if (!hasImages(vp)) return;
      const window = currentWindow(vp);
      const next = viewerServices().cornerTextOf(vp, window?.ww, window?.wl);
      const text = JSON.stringify(next ?? null);
      if (text === cornerText) return;
      cornerText = text;
      setCorner(next);
    };
    const cornerFrame = perFrame(refreshCorner);

    // What a new image changes around the viewport (corner text, slice bar)
    // is committed once per frame, in the frame that draws the image: a fast
    // wheel sets several images between two frames, and only the last of
    // them reaches the screen. The window hears of the new image at once,
    // then at most every 100 ms while the images keep changing, and always
    // of the last one: all of the window's screen is drawn again for it.
    const imageReport = atMostEvery(imageReportMs, () => latest.current.onImage(latest.current.index, vp.getCurrentImageId()));
    const shownFrame = perFrame(() =>
      flushSync(() => {
        refreshCorner();
        setSlice({ index: vp.getCurrentImageIdIndex(), count: vp.getImageIds().length });
      }),
    );
    const onNewImage = () => {
      const services = viewerServices();
      services.refreshCalibration(vp);
      services.rememberIndex(vp);
      setFailure(undefined);
      cornerFrame.cancel();
      shownFrame.request();
      imageReport.request();
    };
    const onPreNewImage = (event: Event) => {
      const imageId = (event as CustomEvent<{ imageId?: string }>).detail?.imageId;
      if (imageId) viewerServices().bumpToView(imageId);
    };
    const onScroll = (event: Event) => {
      const detail = (event as CustomEvent<{ imageId?: string; newImageIdIndex: number }>).detail;
      if (detail?.imageId) viewerServices().bumpToView(detail.imageId);
      viewerServices().sendScroll(vp, detail.newImageIdIndex);
    };
    const onVoi = () => {
      refreshCorner();
      viewerServices().sendVoi(vp);
    };
    const onCamera = () => {
      cornerFrame.request();
      viewerServices().sendCamera(vp);
    };
    const onRedraw = () => cornerFrame.request();
    const onContextMenu = (event: Event) => event.preventDefault();

    const E = Enums.Events;
    const listeners: Array<[string, (event: Event) => void]> = [
      [E.STACK_NEW_IMAGE, onNewImage],
      [E.PRE_STACK_NEW_IMAGE, onPreNewImage],
      [E.STACK_VIEWPORT_SCROLL, onScroll],
      [E.VOI_MODIFIED, onVoi],
      [E.CAMERA_MODIFIED, onCamera],
      [E.IMAGE_SPACING_CALIBRATED, onRedraw],
      [E.IMAGE_RENDERED, onRedraw],
      ['contextmenu', onContextMenu],
    ];
    for (const [name, listener] of listeners) element.addEventListener(name, listener);
    // Once the user presses on or scrolls the image, a growing series keeps it.
    const touches = ['pointerdown', 'mousedown', 'touchstart', 'wheel'];
    const onTouch = () => stopFollowingStart(vp);
    for (const name of touches) cell.addEventListener(name, onTouch, { capture: true, passive: true });

    const stopFailures = watchLoadFailures(vp, setFailure);
    const sizes = new ResizeObserver(() => resizeViewports());
    sizes.observe(element);

    const removeInput = installCellInput({
      cell,
      viewportElement: element,
      viewport: vp,
      activate: () => latest.current.onActivate(latest.current.index),
      menu: (x, y) => latest.current.onMenu(latest.current.index, x, y),
      maximize: () => latest.current.onMaximize(latest.current.index),
      seriesShown: () => !!latest.current.series,
    });

    return () => {
      for (const [name, listener] of listeners) element.removeEventListener(name, listener);
      for (const name of touches) cell.removeEventListener(name, onTouch, { capture: true });
      removeInput();
      stopFailures();
      cornerFrame.cancel();
      shownFrame.cancel();
      imageReport.cancel();
      sizes.disconnect();
      latest.current.onViewport(latest.current.index, undefined);
      latest.current.onImage(latest.current.index, undefined);
      disableStackViewport(id);
    };
  }

  // Loading a series whenever a new one is given. The same series again
  // with more images or sorted anew (a folder still being read, PACS images
  // arriving) is updated in place: the image shown, window, inversion,
  // rotation, flips, zoom, pan and measurements stay as the user left them.
  const loaded = useRef<CellSeries | null>(null);
  useEffect(() => {
    if (!viewport || !series) return;
    const before = loaded.current;
    loaded.current = series;
    const start = Math.min(series.start ?? 0, series.imageIds.length - 1);
    // A load that ends after the cell moved on (another series, Close All) says nothing.
    let current = true;
    const report = (failure: unknown) => {
      if (!current || isCancelled(failure)) return;
      const text = failureText(failure);
      setFailure(text);
      latest.current.onError(text);
    };
    if (before && sameSeriesGrown(before, series)) {
      updateStack(viewport, series.imageIds, start).catch(report);
    } else {
      setFailure(undefined);
      const services = viewerServices();
      services.cancelDrawing(viewport);
      services.clearSelection();
      services.clearBleed(viewport);
      displayStack(viewport, series.imageIds, start).catch(report);
    }
    return () => {
      current = false;
    };
  }, [viewport, series]);

  const jump = (target: number) => {
    if (!viewport || !hasImages(viewport)) return;
    const delta = target - viewport.getCurrentImageIdIndex();
    if (delta !== 0) coreUtilities.scroll(viewport, { delta });
  };

  const shown = !!series;
  const maximized = maximizedFrom !== undefined && maximizedFrom !== null;
  const classes = ['cell', active && 'active', maximized && 'max'].filter(Boolean).join(' ');
  return (
    <div ref={cellRef} className={classes} style={maximized ? undefined : { gridArea: place }} data-cell={index}>
      <div ref={viewportRef} className="viewport" />
      {shown && corner && (
        <CornerText
          data={corner}
          textShown={textShown}
          namesHidden={namesHidden}
          prior={prior ?? undefined}
          otherPatient={otherPatient}
          maximizedFrom={maximizedFrom ?? undefined}
          onWindow={() => latest.current.onWindow(latest.current.index)}
        />
      )}
      {shown && failure && (
        <div className="cell-failure" role="alert">
          {failure}
        </div>
      )}
      {shown && slice.count > 1 && <SliceBar index={slice.index} count={slice.count} onJump={jump} />}
      {shown && dsa && <DsaBar dsa={dsa} onDsa={(action) => latest.current.onDsa(action)} />}
      {shown && cineFps !== undefined && cineFps !== null && (
        <CineBar fps={cineFps} onCineFps={(step) => latest.current.onCineFps(step)} onCineStop={() => latest.current.onCineStop()} />
      )}
      {!shown && multi && <div className="cell-empty">{emptyCellHint}</div>}
    </div>
  );
}
