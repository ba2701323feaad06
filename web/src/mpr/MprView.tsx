// The MPR view on the stage: three linked planes of a volume built from one
// series, or the same volume in 3D, with the header's controls and the busy
// overlay of the movie and the surface export.
import { Enums, eventTarget } from '@cornerstonejs/core';
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { errorText } from '../app/errorText';
import { resizeEngineNow } from '../imaging';
import { countUsage } from '../improve/improveClient';
import { BusyOverlay } from '../progress/BusyOverlay';
import type { Series } from '../study/types';
import { useViewFlags } from '../display';
import { videoSupported } from '../video/support';
import { defaultSlabThickness, mprPlanes, slabModes, stlThresholds, volumePresetsFor } from './constants';
import type { SlabMode } from './constants';
import { emptyCorner, planeCorner } from './corners';
import type { PlaneCorner } from './corners';
import { MprHeader } from './MprHeader';
import { runRotationMovie, runSurfaceExport } from './mprActions';
import type { BusyTask, TaskEnv } from './mprActions';
import { PlaneCell } from './PlaneCell';
import { buildMprVolume, closeMpr, mprViewports, resetPlanes, setSlab } from './planes';
import { close3d, current3dCamera, reset3dView, set3dPreset, setMpr3dShown, show3d, show3dView } from './threeD';
import type { SavedView } from './threeD';
import { isVolumeComplete, onVolumeLoad, volumeLoadOf } from './volumeLoad';
import './mpr.css';

export interface MprViewProps {
  series: Series;
  voiRange?: { lower: number; upper: number };
  /** one step of the series' values, for the corners' window */
  valueStep?: number;
  crosshair: boolean;
  onCrosshair(on: boolean): void;
  onReady(): void;
  onExit(): void;
  onError(text: string): void;
  onNote(text: string): void;
}

function stlWaitText(volumeId: string | undefined): string {
  const load = volumeLoadOf(volumeId);
  if (!load) return 'รอสร้าง volume';
  if (load.failed > 0) return '';
  return isVolumeComplete(load) ? '' : `รอโหลดภาพให้ครบก่อน (${load.loaded}/${load.total})`;
}

export function MprView(p: MprViewProps) {
  const planeRefs = useRef<(HTMLDivElement | null)[]>([]);
  const threeDRef = useRef<HTMLDivElement>(null);
  const latest = useRef(p);
  latest.current = p;
  const [volumeId, setVolumeId] = useState<string>();
  const [building, setBuilding] = useState(true);
  const [mode, setMode] = useState<'planes' | '3d'>('planes');
  const [corners, setCorners] = useState<Record<string, PlaneCorner>>({});
  const [slab, setSlabState] = useState<{ mode: SlabMode; thickness: number }>({ mode: 'normal', thickness: defaultSlabThickness });
  const presets = volumePresetsFor(p.series.modality);
  const [preset, setPreset] = useState(presets[0].name);
  const [savedViews, setSavedViews] = useState<SavedView[]>([]);
  const [threeDStarted, setThreeDStarted] = useState(false);
  const [busy, setBusy] = useState<BusyTask | null>(null);
  const cancelTask = useRef(false);
  /** Watches the 3D element's size once 3D is shown; ends with the volume. */
  const threeDSizes = useRef<ResizeObserver | null>(null);
  /** Aborted when the view goes: a surface still being made is given up. */
  const closed = useRef(new AbortController());
  useEffect(() => {
    const view = new AbortController();
    closed.current = view;
    return () => view.abort();
  }, []);
  const stlWait = useSyncExternalStore(onVolumeLoad, () => stlWaitText(volumeId));
  const loadText = useSyncExternalStore(onVolumeLoad, () => {
    const load = volumeLoadOf(volumeId);
    return load ? `${load.loaded}/${load.total}` : '';
  });
  const textShown = useViewFlags().text;

  // Build the volume for this series; tear everything down when it goes.
  useEffect(() => {
    let cancelled = false;
    let built: string | undefined;
    const elements = planeRefs.current.filter((e): e is HTMLDivElement => !!e);
    const sizes = new ResizeObserver(() => resizeEngineNow());
    elements.forEach((e) => sizes.observe(e));
    const listeners: (() => void)[] = [];
    const watchCorners = () => {
      for (const viewport of mprViewports()) {
        const update = () => setCorners((c) => ({ ...c, [viewport.id]: planeCorner(viewport, latest.current.valueStep) }));
        for (const event of [Enums.Events.CAMERA_MODIFIED, Enums.Events.VOI_MODIFIED]) {
          viewport.element.addEventListener(event, update);
          listeners.push(() => viewport.element.removeEventListener(event, update));
        }
        update();
      }
    };
    buildMprVolume(elements, p.series.imageIds, p.voiRange, () => cancelled).then(
      (id) => {
        if (cancelled || !id) return;
        built = id;
        setVolumeId(id);
        setBuilding(false);
        latest.current.onReady();
        watchCorners();
      },
      (error) => {
        if (cancelled) return;
        setBuilding(false);
        latest.current.onError(`ทำ MPR ไม่ได้: ${errorText(error)}`);
      },
    );
    return () => {
      cancelled = true;
      // a movie or surface still being made stops with the view, and saves nothing
      cancelTask.current = true;
      sizes.disconnect();
      listeners.forEach((stop) => stop());
      threeDSizes.current?.disconnect();
      threeDSizes.current = null;
      close3d();
      setThreeDStarted(false);
      setVolumeId(undefined);
      closeMpr(built);
    };
  }, [p.series]);

  // A slice that arrives redraws the corner of its plane too (slice counts grow as the volume streams).
  useEffect(() => {
    if (!volumeId) return;
    const refresh = () => setCorners(Object.fromEntries(mprViewports().map((v) => [v.id, planeCorner(v, latest.current.valueStep)])));
    eventTarget.addEventListener(Enums.Events.IMAGE_VOLUME_LOADING_COMPLETED, refresh);
    return () => eventTarget.removeEventListener(Enums.Events.IMAGE_VOLUME_LOADING_COMPLETED, refresh);
  }, [volumeId]);

  useEffect(() => {
    if (!building && volumeId) setSlab(slab.mode, slab.thickness);
  }, [building, volumeId, slab]);

  useEffect(() => {
    setMpr3dShown(mode === '3d');
    if (mode !== '3d' || !volumeId || threeDStarted || !threeDRef.current) return;
    setThreeDStarted(true);
    countUsage('mpr.3d');
    const element = threeDRef.current;
    threeDSizes.current?.disconnect();
    threeDSizes.current = new ResizeObserver(() => resizeEngineNow());
    threeDSizes.current.observe(element);
    show3d(element, volumeId, preset).catch((error) => latest.current.onNote(`แสดง 3D ไม่ได้: ${errorText(error)}`));
  }, [mode, volumeId, threeDStarted, preset]);

  useEffect(() => () => setMpr3dShown(false), []);

  const taskEnv = useCallback(
    (): TaskEnv => ({
      modality: p.series.modality,
      setBusy,
      cancelled: () => cancelTask.current,
      note: (text) => latest.current.onNote(text),
      closed: closed.current.signal,
    }),
    [p.series.modality],
  );

  const slabNote = slab.mode === 'normal' ? '' : `${slabModes.find((m) => m.key === slab.mode)?.label} ${slab.thickness} mm`;
  const description = p.series.description || `Series ${p.series.number}`;
  return (
    <div className="mpr-view" data-loaded={loadText}>
      <MprHeader
        title={`MPR · ${description} · ${p.series.imageIds.length} ภาพ`}
        building={building}
        mode={mode}
        slabMode={slab.mode}
        slabThickness={slab.thickness}
        crosshair={p.crosshair}
        presets={presets}
        preset={preset}
        savedViews={savedViews.length}
        canVideo={videoSupported()}
        ct={p.series.modality === 'CT'}
        stlWait={stlWait}
        onMode={setMode}
        onSlab={(m, thickness) => setSlabState({ mode: m, thickness })}
        onCrosshair={() => p.onCrosshair(!p.crosshair)}
        onResetPlanes={() => {
          resetPlanes();
          setSlab(slab.mode, slab.thickness);
        }}
        onPreset={(name) => {
          setPreset(name);
          set3dPreset(name);
        }}
        onReset3d={reset3dView}
        onSaveView={() => {
          const camera = current3dCamera();
          if (camera) setSavedViews((views) => [...views, { preset, camera }]);
        }}
        onShowView={(n) => {
          const view = savedViews[n];
          if (!view) return;
          show3dView(view);
          setPreset(view.preset);
        }}
        onMovie={() => {
          cancelTask.current = false;
          void runRotationMovie(taskEnv());
        }}
        onStl={(key) => {
          const choice = stlThresholds.find((t) => t.key === key);
          if (!volumeId || !choice) return;
          cancelTask.current = false;
          void runSurfaceExport(taskEnv(), volumeId, choice);
        }}
        onExit={p.onExit}
      />
      <div className="mpr-planes" hidden={mode !== 'planes'}>
        {mprPlanes.map((plane, i) => (
          <PlaneCell
            key={plane.key}
            ref={(e) => {
              planeRefs.current[i] = e;
            }}
            label={plane.label}
            colour={plane.colour}
            corner={corners[`mpr-${plane.key}`] ?? emptyCorner}
            textShown={textShown}
            slabNote={slabNote}
          />
        ))}
      </div>
      <div className="mpr-3d" hidden={mode !== '3d'}>
        <div className="mpr-viewport" ref={threeDRef} onContextMenu={(e) => e.preventDefault()} />
        <div className="mpr-label">3D · {presets.find((x) => x.name === preset)?.label}</div>
        <div className="mpr-corner">ลากซ้าย = หมุน · ลากขวา / scroll = ซูม · ลากปุ่มกลาง = เลื่อน</div>
      </div>
      {busy && <BusyOverlay {...busy} onCancel={() => (cancelTask.current = true)} />}
    </div>
  );
}
