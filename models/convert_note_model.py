#!/usr/bin/python3
"""Converts the note model's TF.js graph (model.json and its weight shards) into the ONNX
model the program carries, and optionally into a C++ source file holding its bytes.

The window is fixed at one batch of 43,844 samples, so every shape in the graph is known
here: shape arithmetic is folded into constants, and every TF operation becomes plain ONNX
operations (NHWC convolutions are wrapped in transposes, strided slices become a Slice and
a Reshape). Run with Debian's python3 (python3-onnx, python3-numpy):

    convert_note_model.py WEIGHTS_DIR OUT.onnx [OUT.cpp]
"""

import base64
import json
import math
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

WINDOW = 43844
INPUT_NAME = "serving_default_input_2:0"
# The graph's three results and the names the program asks for them by.
OUTPUTS = {
    "Identity": ("StatefulPartitionedCall:0", [1, 172, 264]),  # contour
    "Identity_1": ("StatefulPartitionedCall:1", [1, 172, 88]),  # note
    "Identity_2": ("StatefulPartitionedCall:2", [1, 172, 88]),  # onset
}
OPSET = 13
INT64_MAX = 2**63 - 1
INT64_MIN = -(2**63)

DTYPES = {"float32": np.float32, "int32": np.int32}


def fail(message):
    sys.stderr.write("convert_note_model: " + message + "\n")
    sys.exit(1)


def load_weights(folder, manifest):
    values = {}
    for group in manifest:
        blob = b"".join(open(os.path.join(folder, p), "rb").read() for p in group["paths"])
        at = 0
        for w in group["weights"]:
            if "quantization" in w:
                fail("quantized weight " + w["name"] + " is not supported")
            dtype = np.dtype(DTYPES[w["dtype"]])
            count = int(np.prod(w["shape"], dtype=np.int64))
            size = count * dtype.itemsize
            if at + size > len(blob):
                fail("weight shards are shorter than the manifest says")
            values[w["name"]] = np.frombuffer(blob, dtype=dtype, count=count, offset=at).reshape(w["shape"]).copy()
            at += size
        if at != len(blob):
            fail("weight shards hold more bytes than the manifest says")
    return values


def attr_int(node, key, default=0):
    a = node.get("attr", {}).get(key)
    return int(a["i"]) if a and "i" in a else default


def attr_ints(node, key):
    a = node.get("attr", {}).get(key, {})
    return [int(v) for v in a.get("list", {}).get("i", [])]


def attr_str(node, key):
    a = node.get("attr", {}).get(key)
    return base64.b64decode(a["s"]).decode() if a and "s" in a else ""


def attr_strs(node, key):
    a = node.get("attr", {}).get(key, {})
    return [base64.b64decode(v).decode() for v in a.get("list", {}).get("s", [])]


def attr_bool(node, key):
    a = node.get("attr", {}).get(key)
    return bool(a.get("b", False)) if a else False


def strided_plan(node, shape, begin, end, strides):
    """The dense slice of a StridedSlice: per input dimension (start, end, step) for Slice,
    and the numpy index that gives the output shape."""
    if attr_int(node, "ellipsis_mask"):
        fail("strided slice with an ellipsis is not supported: " + node["name"])
    begin_mask = attr_int(node, "begin_mask")
    end_mask = attr_int(node, "end_mask")
    shrink = attr_int(node, "shrink_axis_mask")
    new_axis = attr_int(node, "new_axis_mask")
    index = []
    slices = []  # (axis, start, end, step)
    dim = 0
    for i in range(len(begin)):
        bit = 1 << i
        if new_axis & bit:
            index.append(None)
            continue
        size = shape[dim]
        step = int(strides[i])
        if shrink & bit:
            b = int(begin[i])
            b = b + size if b < 0 else b
            index.append(b)
            slices.append((dim, b, b + 1, 1))
        else:
            b = None if begin_mask & bit else int(begin[i])
            e = None if end_mask & bit else int(end[i])
            index.append(slice(b, e, step))
            sb = (0 if step > 0 else INT64_MAX) if b is None else b
            se = (INT64_MAX if step > 0 else INT64_MIN) if e is None else e
            slices.append((dim, sb, se, step))
        dim += 1
    return tuple(index), slices


def sliced_shape(shape, index):
    view = np.broadcast_to(np.zeros((), dtype=bool), shape)
    return list(view[index].shape)


def broadcast(*shapes):
    return list(np.broadcast_shapes(*[tuple(s) for s in shapes]))


def same_pads(size, kernel, stride):
    out = math.ceil(size / stride)
    total = max((out - 1) * stride + kernel - size, 0)
    return total // 2, total - total // 2


class Converter:
    def __init__(self, model, weights):
        self.nodes = {n["name"]: n for n in model["modelTopology"]["node"]}
        self.order = [n["name"] for n in model["modelTopology"]["node"]]
        self.weights = weights
        self.const = {}  # tensor name -> numpy value, for tensors known at conversion
        self.shape = {}  # tensor name -> static shape
        self.onnx_nodes = []
        self.initializers = {}
        self.counter = 0

    # Names and emitted nodes.

    def fresh(self, base):
        self.counter += 1
        return "%s/_c%d" % (base, self.counter)

    def initializer(self, value, base="const"):
        name = self.fresh(base)
        self.initializers[name] = numpy_helper.from_array(np.ascontiguousarray(value), name)
        return name

    def ref(self, tensor):
        """The ONNX name of a tensor, making an initializer for a folded constant."""
        if tensor in self.const:
            key = "folded:" + tensor
            if key not in self.initializers:
                value = self.const[tensor]
                if value.dtype == np.int32:
                    value = value.astype(np.int64)
                self.initializers[key] = numpy_helper.from_array(np.ascontiguousarray(value), tensor)
            return tensor
        return tensor

    def emit(self, op, inputs, output, **attrs):
        self.onnx_nodes.append(helper.make_node(op, inputs, [output], name=self.fresh(output), **attrs))
        return output

    def reshape(self, x, shape, output):
        return self.emit("Reshape", [x, self.initializer(np.array(shape, dtype=np.int64), output + "/shape")], output)

    # The walk.

    def input_names(self, node):
        names = []
        for i in node.get("input", []):
            if i.startswith("^"):
                continue  # control dependency
            names.append(i.split(":")[0] if i.endswith(":0") else i)
        return names

    def convert(self):
        done = set()

        def visit(name):
            if name in done:
                return
            for i in self.input_names(self.nodes[name]):
                visit(i)
            self.node(self.nodes[name])
            done.add(name)

        for name in self.order:
            visit(name)

        graph_outputs = []
        for tf_name, (onnx_name, shape) in OUTPUTS.items():
            if self.shape.get(tf_name) != shape:
                fail("result %s has shape %s, expected %s" % (tf_name, self.shape.get(tf_name), shape))
            self.emit("Identity", [self.ref(tf_name)], onnx_name)
            graph_outputs.append(helper.make_tensor_value_info(onnx_name, TensorProto.FLOAT, shape))
        graph = helper.make_graph(
            self.onnx_nodes,
            "note-model",
            [helper.make_tensor_value_info(INPUT_NAME, TensorProto.FLOAT, [1, WINDOW, 1])],
            graph_outputs,
            list(self.initializers.values()),
        )
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)], producer_name="jorv")
        model.ir_version = 8
        onnx.checker.check_model(model)
        inferred = onnx.shape_inference.infer_shapes(model, strict_mode=True)
        return inferred

    def node(self, node):
        op = node["op"]
        name = node["name"]
        ins = self.input_names(node)
        handler = getattr(self, "op_" + op.lstrip("_"), None)
        if handler is None:
            fail("operation %s (%s) is not supported" % (op, name))
        if op not in ("Placeholder", "Const") and ins and all(i in self.const for i in ins):
            value = self.fold(node, ins)
            self.const[name] = value
            self.shape[name] = list(value.shape)
            return
        handler(node, name, ins)

    # Folding of operations whose inputs are all known.

    def fold(self, node, ins):
        op = node["op"]
        v = [self.const[i] for i in ins]
        if op == "Identity":
            return v[0]
        if op == "ExpandDims":
            return np.expand_dims(v[0], int(v[1]))
        if op == "Squeeze":
            dims = attr_ints(node, "squeeze_dims")
            return np.squeeze(v[0], axis=tuple(dims)) if dims else np.squeeze(v[0])
        if op == "Reshape":
            return v[0].reshape([int(d) for d in v[1]])
        if op == "Transpose":
            return np.transpose(v[0], [int(d) for d in v[1]])
        if op == "StridedSlice":
            index, _ = strided_plan(node, list(v[0].shape), v[1], v[2], v[3])
            return np.array(v[0][index])
        if op == "Pack":
            return np.stack(v, axis=attr_int(node, "axis"))
        if op == "ConcatV2":
            return np.concatenate(v[:-1], axis=int(v[-1]))
        if op == "Neg":
            return -v[0]
        if op == "Mul":
            return v[0] * v[1]
        if op in ("Add", "AddV2"):
            return v[0] + v[1]
        if op == "Sub":
            return v[0] - v[1]
        fail("cannot fold %s (%s)" % (op, node["name"]))

    # Operations.

    def op_Placeholder(self, node, name, ins):
        self.shape[name] = [1, WINDOW, 1]
        self.emit("Identity", [INPUT_NAME], name)

    def op_Const(self, node, name, ins):
        if name not in self.weights:
            fail("constant %s has no weights" % name)
        self.const[name] = self.weights[name]
        self.shape[name] = list(self.weights[name].shape)

    def op_Shape(self, node, name, ins):
        self.const[name] = np.array(self.shape[ins[0]], dtype=np.int32)
        self.shape[name] = [len(self.shape[ins[0]])]

    def unary(self, onnx_op, node, name, ins):
        self.shape[name] = list(self.shape[ins[0]])
        self.emit(onnx_op, [self.ref(ins[0])], name)

    def op_Identity(self, node, name, ins):
        self.unary("Identity", node, name, ins)

    def op_Neg(self, node, name, ins):
        self.unary("Neg", node, name, ins)

    def op_Sigmoid(self, node, name, ins):
        self.unary("Sigmoid", node, name, ins)

    def op_Sqrt(self, node, name, ins):
        self.unary("Sqrt", node, name, ins)

    def op_Log(self, node, name, ins):
        self.unary("Log", node, name, ins)

    def op_Square(self, node, name, ins):
        self.shape[name] = list(self.shape[ins[0]])
        x = self.ref(ins[0])
        self.emit("Mul", [x, x], name)

    def binary(self, onnx_op, node, name, ins):
        self.shape[name] = broadcast(self.shape[ins[0]], self.shape[ins[1]])
        self.emit(onnx_op, [self.ref(ins[0]), self.ref(ins[1])], name)

    def op_Add(self, node, name, ins):
        self.binary("Add", node, name, ins)

    def op_AddV2(self, node, name, ins):
        self.binary("Add", node, name, ins)

    def op_Sub(self, node, name, ins):
        self.binary("Sub", node, name, ins)

    def op_Mul(self, node, name, ins):
        self.binary("Mul", node, name, ins)

    def op_DivNoNan(self, node, name, ins):
        # x / y, and 0 wherever y is 0.
        self.shape[name] = broadcast(self.shape[ins[0]], self.shape[ins[1]])
        x, y = self.ref(ins[0]), self.ref(ins[1])
        zero = self.initializer(np.array(0.0, dtype=np.float32), name + "/zero")
        quotient = self.emit("Div", [x, y], self.fresh(name + "/div"))
        is_zero = self.emit("Equal", [y, zero], self.fresh(name + "/iszero"))
        self.emit("Where", [is_zero, zero, quotient], name)

    def reduce(self, onnx_op, node, name, ins, axes_as_input):
        shape = self.shape[ins[0]]
        axes = [int(a) % len(shape) for a in np.atleast_1d(self.const[ins[1]])]
        keep = attr_bool(node, "keep_dims")
        self.shape[name] = [1 if d in axes else s for d, s in enumerate(shape)] if keep else [
            s for d, s in enumerate(shape) if d not in axes
        ]
        if axes_as_input:
            self.emit(onnx_op, [self.ref(ins[0]), self.initializer(np.array(axes, dtype=np.int64))], name,
                      keepdims=int(keep))
        else:
            self.emit(onnx_op, [self.ref(ins[0])], name, axes=axes, keepdims=int(keep))

    def op_Sum(self, node, name, ins):
        self.reduce("ReduceSum", node, name, ins, True)

    def op_Min(self, node, name, ins):
        self.reduce("ReduceMin", node, name, ins, False)

    def op_Max(self, node, name, ins):
        self.reduce("ReduceMax", node, name, ins, False)

    def op_Transpose(self, node, name, ins):
        perm = [int(p) for p in self.const[ins[1]]]
        self.shape[name] = [self.shape[ins[0]][p] for p in perm]
        self.emit("Transpose", [self.ref(ins[0])], name, perm=perm)

    def op_ExpandDims(self, node, name, ins):
        shape = list(self.shape[ins[0]])
        axis = int(self.const[ins[1]])
        axis = axis + len(shape) + 1 if axis < 0 else axis
        shape.insert(axis, 1)
        self.shape[name] = shape
        self.reshape(self.ref(ins[0]), shape, name)

    def op_Squeeze(self, node, name, ins):
        shape = list(self.shape[ins[0]])
        dims = [d % len(shape) for d in attr_ints(node, "squeeze_dims")] or [d for d, s in enumerate(shape) if s == 1]
        for d in dims:
            if shape[d] != 1:
                fail("squeeze of a dimension that is not 1 in " + name)
        self.shape[name] = [s for d, s in enumerate(shape) if d not in dims]
        self.reshape(self.ref(ins[0]), self.shape[name], name)

    def op_Reshape(self, node, name, ins):
        shape = [int(d) for d in self.const[ins[1]]]
        if -1 in shape:
            known = int(np.prod([d for d in shape if d != -1]))
            shape[shape.index(-1)] = int(np.prod(self.shape[ins[0]])) // known
        if int(np.prod(shape)) != int(np.prod(self.shape[ins[0]])):
            fail("reshape changes the element count in " + name)
        self.shape[name] = shape
        self.reshape(self.ref(ins[0]), shape, name)

    def op_StridedSlice(self, node, name, ins):
        shape = self.shape[ins[0]]
        index, slices = strided_plan(node, shape, self.const[ins[1]], self.const[ins[2]], self.const[ins[3]])
        out_shape = sliced_shape(shape, index)
        self.shape[name] = out_shape
        arrays = [np.array([s[k] for s in slices], dtype=np.int64) for k in (1, 2, 0, 3)]
        sliced = self.emit(
            "Slice",
            [self.ref(ins[0])] + [self.initializer(a, name + "/slice") for a in arrays],
            self.fresh(name + "/sliced"),
        )
        self.reshape(sliced, out_shape, name)

    def pad(self, node, name, ins, mode):
        paddings = np.array(self.const[ins[1]], dtype=np.int64).reshape(-1, 2)
        self.shape[name] = [s + int(p[0]) + int(p[1]) for s, p in zip(self.shape[ins[0]], paddings)]
        pads = np.concatenate([paddings[:, 0], paddings[:, 1]]).astype(np.int64)
        self.emit("Pad", [self.ref(ins[0]), self.initializer(pads, name + "/pads")], name, mode=mode)

    def op_Pad(self, node, name, ins):
        self.pad(node, name, ins, "constant")

    def op_MirrorPad(self, node, name, ins):
        mode = attr_str(node, "mode")
        if mode != "REFLECT":
            fail("mirror pad mode %s is not supported" % mode)
        self.pad(node, name, ins, "reflect")

    def op_Pack(self, node, name, ins):
        axis = attr_int(node, "axis")
        shape = list(self.shape[ins[0]])
        axis = axis + len(shape) + 1 if axis < 0 else axis
        parts = []
        for i in ins:
            s = list(self.shape[i])
            s.insert(axis, 1)
            parts.append(self.reshape(self.ref(i), s, self.fresh(name + "/part")))
        shape.insert(axis, len(ins))
        self.shape[name] = shape
        self.emit("Concat", parts, name, axis=axis)

    def op_ConcatV2(self, node, name, ins):
        axis = int(self.const[ins[-1]])
        shape = list(self.shape[ins[0]])
        axis = axis % len(shape)
        shape[axis] = sum(self.shape[i][axis] for i in ins[:-1])
        self.shape[name] = shape
        self.emit("Concat", [self.ref(i) for i in ins[:-1]], name, axis=axis)

    def conv(self, node, name, ins, fused):
        if attr_str(node, "data_format") not in ("", "NHWC"):
            fail("only NHWC convolutions are supported: " + name)
        if any(d != 1 for d in attr_ints(node, "dilations")):
            fail("dilated convolutions are not supported: " + name)
        if ins[1] not in self.const:
            fail("convolution weights must be constant: " + name)
        n, h, w, c = self.shape[ins[0]]
        filt = self.const[ins[1]]  # HWIO
        kh, kw, ci, co = filt.shape
        if ci != c:
            fail("channel mismatch in " + name)
        strides = attr_ints(node, "strides")
        sh, sw = strides[1], strides[2]
        padding = attr_str(node, "padding")
        if padding == "SAME":
            top, bottom = same_pads(h, kh, sh)
            left, right = same_pads(w, kw, sw)
        elif padding == "VALID":
            top = bottom = left = right = 0
        else:
            fail("padding %s is not supported in %s" % (padding, name))
        oh = (h + top + bottom - kh) // sh + 1
        ow = (w + left + right - kw) // sw + 1
        self.shape[name] = [n, oh, ow, co]

        inputs = [
            self.emit("Transpose", [self.ref(ins[0])], self.fresh(name + "/nchw"), perm=[0, 3, 1, 2]),
            self.initializer(np.transpose(filt, (3, 2, 0, 1)).astype(np.float32), name + "/weights"),
        ]
        relu = False
        if fused is not None:
            if fused == ["BiasAdd"] or fused == ["BiasAdd", "Relu"]:
                if ins[2] not in self.const:
                    fail("bias must be constant: " + name)
                inputs.append(self.initializer(self.const[ins[2]].astype(np.float32).reshape(co), name + "/bias"))
                relu = fused == ["BiasAdd", "Relu"]
            else:
                fail("fused operations %s are not supported in %s" % (fused, name))
        out = self.emit(
            "Conv",
            inputs,
            self.fresh(name + "/conv"),
            kernel_shape=[kh, kw],
            strides=[sh, sw],
            pads=[top, left, bottom, right],
        )
        if relu:
            out = self.emit("Relu", [out], self.fresh(name + "/relu"))
        self.emit("Transpose", [out], name, perm=[0, 2, 3, 1])

    def op_Conv2D(self, node, name, ins):
        self.conv(node, name, ins, None)

    def op_FusedConv2D(self, node, name, ins):
        if attr_int(node, "num_args") != 1:
            fail("fused convolution with %d extra arguments in %s" % (attr_int(node, "num_args"), name))
        self.conv(node, name, ins, attr_strs(node, "fused_ops"))


def write_cpp(model_bytes, path):
    lines = [
        "// Generated by models/convert_note_model.py from the note model's published weights.",
        "#include \"jorv/harmony/NoteModel.h\"",
        "",
        "namespace jorv::harmony {",
        "",
        "namespace {",
        "",
        "alignas(16) const unsigned char kNmp[%d] = {" % len(model_bytes),
    ]
    for at in range(0, len(model_bytes), 24):
        lines.append("    " + ",".join(str(b) for b in model_bytes[at:at + 24]) + ",")
    lines += [
        "};",
        "",
        "} // namespace",
        "",
        "const void* nmpModelData() { return kNmp; }",
        "std::size_t nmpModelSize() { return sizeof kNmp; }",
        "",
        "} // namespace jorv::harmony",
        "",
    ]
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines))
    os.replace(tmp, path)


def main():
    if len(sys.argv) not in (3, 4):
        fail("usage: convert_note_model.py WEIGHTS_DIR OUT.onnx [OUT.cpp]")
    folder, out_onnx = sys.argv[1], sys.argv[2]
    with open(os.path.join(folder, "model.json")) as f:
        model = json.load(f)
    if model.get("format") != "graph-model":
        fail("model.json is not a TF.js graph model")
    weights = load_weights(folder, model["weightsManifest"])
    converted = Converter(model, weights).convert()
    data = converted.SerializeToString()
    tmp = out_onnx + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, out_onnx)
    if len(sys.argv) == 4:
        write_cpp(data, sys.argv[3])


if __name__ == "__main__":
    main()
