// The page's entry: the compatibility prelude first, then the boot sequence.
import './shell/polyfills';
import './styles/app.css';
import { boot } from './shell/boot';

void boot();
