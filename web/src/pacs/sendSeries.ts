// Sending the series of the active cell to the configured DICOM node with
// C-STORE, one file after another, each exactly as it was loaded.

import { activeViewport } from '../app/commands/activeView';
import type { AppCtx } from '../app/flows/context';
import { errorText } from '../app/errorText';
import type { NodeArgs } from './pacsClient';

export const noNodeText = 'ตั้ง DICOM PACS ก่อน: Settings › PACS';
export const stillLoadingText = 'series นี้ยังโหลดจาก PACS ไม่ครบ รอให้โหลดเสร็จก่อนส่ง';

export interface SendDeps {
  sendNode(): NodeArgs | null;
  hasOriginal(imageId: string): boolean;
  /** The file's bytes as loaded; throws when they changed in memory. */
  originalBytes(imageId: string): Uint8Array | undefined;
  /** One C-STORE of one file. */
  send(bytes: Uint8Array, node: NodeArgs): Promise<unknown>;
}

/** The files of a stack: ids without their frame part, each once, in stack order. */
export function filesOfStack(imageIds: string[]): string[] {
  return [...new Set(imageIds.map((id) => id.split('?')[0]))];
}

export function seriesName(series: { description: string; number: number }): string {
  if (series.description.trim() !== '') return series.description;
  return `Series ${Number.isSafeInteger(series.number) ? series.number : 1}`;
}

export async function sendSeriesToPacs(ctx: AppCtx, deps: SendDeps): Promise<void> {
  const series = ctx.store.state.cells[ctx.store.state.active];
  const imageIds = activeViewport(ctx)?.getImageIds() ?? [];
  if (!series || imageIds.length === 0) return;
  ctx.deps.counters.countUse('send');
  const node = deps.sendNode();
  const show = ctx.status.showStatus;
  if (!node) {
    show(noNodeText);
    return;
  }
  const files = filesOfStack(imageIds);
  if (files.some((id) => !deps.hasOriginal(id))) {
    show(stillLoadingText);
    return;
  }
  const name = seriesName(series);
  const asked = `ส่ง "${name}" (${files.length} ภาพ) ไปที่ ${node.aet} (${node.host}:${node.port})?`;
  if (!(await ctx.questions.askConfirm(asked, 'ส่ง'))) return;
  let failed = 0;
  let firstFailure = '';
  for (const [i, id] of files.entries()) {
    show(`กำลังส่งไป ${node.aet}: ${i + 1}/${files.length}`);
    try {
      const bytes = deps.originalBytes(id);
      if (!bytes) throw new Error(stillLoadingText);
      await deps.send(bytes, node);
    } catch (error) {
      if (failed === 0) firstFailure = errorText(error);
      failed += 1;
    }
  }
  show(failed > 0 ? `ส่งไม่สำเร็จ ${failed} จาก ${files.length} ภาพ: ${firstFailure}` : `ส่ง ${files.length} ภาพไปที่ ${node.aet} แล้ว`);
}
