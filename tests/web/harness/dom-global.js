// Import first (before any page module) to have the DOM stand-in in place while the
// page modules are evaluated: `import { dom } from '../harness/dom-global.js';`
import { installDomStub } from './dom-stub.js';

export const dom = installDomStub();
