// Making a summary image in a window: rendered from the viewport, written as
// a secondary capture and admitted like an in-memory file from the link (no
// question, no count, no cell placement unless every cell is empty), so it
// joins its study as a new series.

import type { Types } from '@cornerstonejs/core';
import { errorText } from '../app/errorText';
import type { AppCtx } from '../app/flows/context';
import { renderSummaryCapture } from './summaryImage';
import type { SummaryRequest } from './summaryImage';

export async function makeSummaryImage(ctx: AppCtx, viewport: Types.IStackViewport, content: SummaryRequest, name: string): Promise<boolean> {
  try {
    const { file } = await renderSummaryCapture(viewport, content);
    await ctx.open.ingestBuffers([{ name: `${name}.dcm`, data: file }], true);
    ctx.status.showStatus(`สร้างภาพสรุป ${name} แล้ว: อยู่ในแถบบน (series “${content.description}”) · Export หรือส่งเข้า PACS ได้`);
    return true;
  } catch (error) {
    ctx.status.showStatus(`สร้างภาพสรุปไม่ได้: ${errorText(error)}`);
    return false;
  }
}
