// ASPECTS in the window: the More menu opens the panel over the stage, keyed
// by the active study (another study starts it afresh); the panel's stroke
// window and summary image act on the active cell.

import { lazy } from 'react';
import { activeImageViewport } from '../../app/commands/activeView';
import type { AppCtx } from '../../app/flows/context';
import type { ShownState } from '../../app/state/appState';
import { activeStudyKey } from '../../app/state/derived';
import { makeSummaryImage } from '../../capture/makeSummary';
import { setWindow } from '../../viewport/windowing';
import { aspectsSvg } from './aspectsSvg';
import { aspectsScore, markedRegionsText } from './regions';
import type { AspectsRegion, AspectsSide } from './regions';

const AspectsPanel = lazy(() => import('./AspectsPanel'));

export function openAspects(ctx: AppCtx): void {
  ctx.deps.counters.countUse('aspects');
  ctx.store.set({ aspectsOpen: true });
}

export function strokeWindow(ctx: AppCtx): void {
  const viewport = activeImageViewport(ctx);
  if (!viewport) return ctx.status.showStatus('เปิดภาพ CT ในช่องที่เลือกก่อน');
  setWindow(viewport, 40, 40);
}

export async function aspectsSummary(ctx: AppCtx, side: AspectsSide, marked: ReadonlySet<AspectsRegion>): Promise<boolean> {
  const viewport = activeImageViewport(ctx);
  if (!viewport) {
    ctx.status.showStatus('เปิดภาพ CT สมองในช่องที่เลือกก่อน');
    return false;
  }
  const score = aspectsScore(marked);
  return makeSummaryImage(
    ctx,
    viewport,
    {
      title: `ASPECTS (${side === 'R' ? 'ซีกขวา' : 'ซีกซ้าย'}) = ${score} / 10`,
      lines: [
        marked.size > 0 ? `บริเวณที่หักคะแนน: ${markedRegionsText(marked)}` : 'ไม่มีบริเวณที่หักคะแนน',
        'หัก 1 คะแนนต่อบริเวณที่เห็น hypoattenuation จาก 10 บริเวณของ MCA',
      ],
      svg: aspectsSvg(side, marked),
      credit: 'แพทย์เป็นผู้ประเมินแต่ละบริเวณ · Velumix รวมคะแนนและสร้างภาพนี้',
      description: 'Velumix ASPECTS (generated)',
      seriesNumber: 9901,
    },
    'ASPECTS',
  );
}

/** The open panel over the stage (rendered inside the stage panels' suspense). */
export function AppAspects({ ctx, s }: { ctx: AppCtx; s: ShownState }) {
  if (!s.aspectsOpen) return null;
  return (
    <AspectsPanel
      key={activeStudyKey(s)}
      onClose={() => ctx.store.set({ aspectsOpen: false })}
      onStrokeWindow={() => strokeWindow(ctx)}
      onSummary={(side, marked) => aspectsSummary(ctx, side, marked)}
    />
  );
}
