// Runs the published note model with TF.js on two fixed signals and prints a few frames of
// its three planes: the reference the converted model is tested against
// (jorv/harmony/tests/fixtures/note-model-reference.txt). Not part of the build; to make
// the fixture again, in an empty folder:
//   npm install --ignore-scripts @tensorflow/tfjs@3.21.0
//   node note_model_reference.js /opt/jorv-deps/note-model-1.0.1 > note-model-reference.txt
const tf = require('@tensorflow/tfjs');
const fs = require('fs');
const dir = process.argv[2];
const model = JSON.parse(fs.readFileSync(dir + '/model.json'));
const buf = fs.readFileSync(dir + '/group1-shard1of1.bin');
const weightData = buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength);
const weightSpecs = model.weightsManifest.flatMap(g => g.weights);
const N = 43844;
function signal(kind) {
  const x = new Float32Array(N);
  for (let i = 0; i < N; ++i) {
    const t = i / 22050;
    if (kind === 'sine440') x[i] = 0.5 * Math.sin(2 * Math.PI * 440 * t);
    else {
      let v = 0;
      for (let h = 1; h <= 6; ++h) v += 0.3 / h * Math.sin(2 * Math.PI * 220 * h * t);
      if (i >= 20000) v += 0.4 * Math.sin(2 * Math.PI * 329.6275569128699 * t);
      x[i] = v;
    }
  }
  return x;
}
(async () => {
  await tf.setBackend('cpu');
  const m = await tf.loadGraphModel(tf.io.fromMemory({modelTopology: model.modelTopology, weightSpecs, weightData}));
  const frames = [20, 86, 150];
  const out = [];
  for (const kind of ['sine440', 'mix']) {
    const input = tf.tensor3d(signal(kind), [1, N, 1]);
    const [contour, note, onset] = m.execute(input, ['Identity:0', 'Identity_1:0', 'Identity_2:0']);
    const c = await contour.data(), n = await note.data(), o = await onset.data();
    for (const f of frames) {
      out.push(`${kind} ${f} note ` + Array.from(n.slice(f * 88, f * 88 + 88)).map(v => v.toPrecision(7)).join(' '));
      out.push(`${kind} ${f} onset ` + Array.from(o.slice(f * 88, f * 88 + 88)).map(v => v.toPrecision(7)).join(' '));
      out.push(`${kind} ${f} contour ` + Array.from(c.slice(f * 264, f * 264 + 264)).map(v => v.toPrecision(7)).join(' '));
    }
  }
  process.stdout.write(out.join('\n') + '\n');
})();
