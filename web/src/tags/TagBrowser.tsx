// The side panel that lists every data element of the active cell's image.

import { useMemo, useState } from 'react';
import dcmjs from 'dcmjs';
import { dicomStringReader, imageCharset } from '../dicom/dicomText';
import { baseImageId } from '../registry/imageIds';
import { imaging } from '../registry/imaging';
import { filterRows, maskRows, tagRows, withFileCharset, type TagOf } from './tagRows';
import './tags.css';

export const dictionaryTag: TagOf = (keyword) => dcmjs.data.DicomMetaDictionary.nameMap[keyword]?.tag;

export interface TagBrowserProps {
  imageId: string | null;
  namesHidden: boolean;
  onClose(): void;
}

export default function TagBrowser({ imageId, namesHidden, onClose }: TagBrowserProps) {
  const [filter, setFilter] = useState('');
  const rows = useMemo(() => {
    if (!imageId) return [];
    const parsed = imaging().naturalized(baseImageId(imageId)) as Record<string, unknown> | undefined;
    const dataSet = withFileCharset(parsed, imageCharset(imageId));
    const read = dicomStringReader(imageId);
    const all = tagRows(dataSet, read, dictionaryTag);
    return namesHidden ? maskRows(all, dataSet, read) : all;
  }, [imageId, namesHidden]);
  const shown = filterRows(rows, filter);
  return (
    <aside className="tags-panel" aria-label="DICOM tags">
      <div className="tags-head">
        <input
          type="search"
          placeholder="ค้นหา tag เช่น PixelSpacing, 0018"
          spellCheck={false}
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
        />
        <button type="button" title="ปิด" aria-label="ปิด" onClick={onClose}>
          ✕
        </button>
      </div>
      <div className="tags-body">
        {rows.length === 0 ? (
          <div className="tags-none">ยังไม่ได้เปิดภาพ</div>
        ) : (
          <table>
            <tbody>
              {shown.map((row, i) => (
                <tr key={i}>
                  <td className="tag">{row.tag}</td>
                  <td className="name" style={{ paddingLeft: 6 + 10 * row.depth }}>
                    {row.name}
                  </td>
                  <td className="value">{row.value}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
    </aside>
  );
}
